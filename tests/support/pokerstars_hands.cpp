/*
 * Holds fixed hand-history texts as string views with static storage, plus a helper that joins
 * them into a session file. Hand #300 is a tournament hand. Its antes are 25 + 25 + 20 + 25 = 95.
 * Shorty's small blind is his last 100 of 125, so 195 is in before the big blind. The sitting-out
 * player posts the 200 big blind and the hero calls 200, which makes the summary's 595. Hand #200
 * puts ": " inside a seat name. A reader that splits each action line at the first ": " would take
 * the wrong player name. The table name also holds an apostrophe inside its quotes.
 */
#include "support/pokerstars_hands.h"

namespace veltraxin::testing {

// Hands #100 and #101 play alike up to the river card; a macro keeps them one
// string literal each.
#define HEADS_UP_HAND_TO_THE_RIVER \
    "Table 'Alpha' 6-max Seat #1 is the button\n" \
    "Seat 1: Hero ($2.00 in chips)\n" \
    "Seat 2: Villain ($2.00 in chips)\n" \
    "Hero: posts small blind $0.01\n" \
    "Villain: posts big blind $0.02\n" \
    "*** HOLE CARDS ***\n" \
    "Dealt to Hero [Ah Kd]\n" \
    "Hero: raises $0.04 to $0.06\n" \
    "Villain: calls $0.04\n" \
    "*** FLOP *** [2c 7h Ts]\n" \
    "Villain: checks\n" \
    "Hero: bets $0.06\n" \
    "Villain: calls $0.06\n" \
    "*** TURN *** [2c 7h Ts] [3d]\n" \
    "Villain: checks\n" \
    "Hero: checks\n" \
    "*** RIVER *** [2c 7h Ts 3d] [9s]\n"

const std::string_view kHandH1 =
    "PokerStars Hand #100: Hold'em No Limit ($0.01/$0.02 USD) - 2024/01/15 20:30:00 ET\n"
    HEADS_UP_HAND_TO_THE_RIVER
    "Villain: bets $0.10\n"
    "Hero: folds\n"
    "Uncalled bet ($0.10) returned to Villain\n"
    "Villain collected $0.24 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $0.24 | Rake $0\n"
    "Board [2c 7h Ts 3d 9s]\n"
    "Seat 1: Hero (button) (small blind) folded on the River\n"
    "Seat 2: Villain (big blind) collected ($0.24)";

// This hand mirrors the one above. The hero's river bet of 0.10 is returned uncalled and he
// collects 0.24 after putting in 0.12, so he nets +0.12.
const std::string_view kHandH2 =
    "PokerStars Hand #101: Hold'em No Limit ($0.01/$0.02 USD) - 2024/01/15 20:40:00 ET\n"
    HEADS_UP_HAND_TO_THE_RIVER
    "Villain: checks\n"
    "Hero: bets $0.10\n"
    "Villain: folds\n"
    "Uncalled bet ($0.10) returned to Hero\n"
    "Hero collected $0.24 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $0.24 | Rake $0\n"
    "Board [2c 7h Ts 3d 9s]\n"
    "Seat 1: Hero (button) (small blind) collected ($0.24)\n"
    "Seat 2: Villain (big blind) folded on the River";

#undef HEADS_UP_HAND_TO_THE_RIVER

// Contributions are Shorty 20, Mid 50 and Hero 50 (raise to 3, then call 47), for 120 in total.
// The main pot is 3 × 20 = 60 and the side pot is 2 × 30 = 60. The hero collects both, 120,
// against 50 put in, so he nets +70.
const std::string_view kHandH3 =
    "PokerStars Hand #102: Hold'em No Limit ($0.50/$1 USD) - 2024/01/15 20:50:00 ET\n"
    "Table 'Beta' 6-max Seat #1 is the button\n"
    "Seat 1: Hero ($100 in chips)\n"
    "Seat 2: Shorty ($20 in chips)\n"
    "Seat 3: Mid ($50 in chips)\n"
    "Shorty: posts small blind $0.50\n"
    "Mid: posts big blind $1\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [As Ad]\n"
    "Hero: raises $2 to $3\n"
    "Shorty: raises $17 to $20 and is all-in\n"
    "Mid: raises $30 to $50 and is all-in\n"
    "Hero: calls $47\n"
    "*** FLOP *** [2c 7h Ts]\n"
    "*** TURN *** [2c 7h Ts] [3d]\n"
    "*** RIVER *** [2c 7h Ts 3d] [9s]\n"
    "*** SHOW DOWN ***\n"
    "Mid: shows [Kc Kd] (a pair of Kings)\n"
    "Shorty: shows [Qc Qd] (a pair of Queens)\n"
    "Hero: shows [As Ad] (a pair of Aces)\n"
    "Hero collected $60 from side pot\n"
    "Hero collected $60 from main pot\n"
    "*** SUMMARY ***\n"
    "Total pot $120 Main pot $60. Side pot $60. | Rake $0\n"
    "Board [2c 7h Ts 3d 9s]\n"
    "Seat 1: Hero (button) showed [As Ad] and won ($120) with a pair of Aces\n"
    "Seat 2: Shorty (small blind) showed [Qc Qd] and lost with a pair of Queens\n"
    "Seat 3: Mid (big blind) showed [Kc Kd] and lost with a pair of Kings";

// A tournament hand where a small blind and an ante each take a player's
// last chips, and a sitting-out player keeps a bounty and posts the big blind.
const std::string_view kHandH4AllInPosts =
    "PokerStars Hand #300: Tournament #777, $10+$1 USD Hold'em No Limit - Level V (100/200) - "
    "2024/01/15 20:30:00 ET\n"
    "Table '777 1' 9-max Seat #1 is the button\n"
    "Seat 1: Hero (5000 in chips)\n"
    "Seat 2: Shorty (125 in chips, $5 bounty)\n"
    "Seat 3: Tiny (20 in chips)\n"
    "Seat 4: Bigs (8000 in chips, $5 bounty) is sitting out\n"
    "Hero: posts the ante 25\n"
    "Shorty: posts the ante 25\n"
    "Tiny: posts the ante 20 and is all-in\n"
    "Bigs: posts the ante 25\n"
    "Shorty: posts small blind 100 and is all-in\n"
    "Bigs: posts big blind 200\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [Ah Kd]\n"
    "Hero: calls 200\n"
    "Bigs: checks\n"
    "*** FLOP *** [2c 7h Ts]\n"
    "Bigs: checks\n"
    "Hero: checks\n"
    "*** TURN *** [2c 7h Ts] [3d]\n"
    "*** RIVER *** [2c 7h Ts 3d] [9s]\n"
    "*** SUMMARY ***\n"
    "Total pot 595 | Rake 0";

// A player whose name holds a colon and a space, another whose name holds
// ": ", a table named with an apostrophe, stakes without a currency word.
const std::string_view kHandH5Names =
    "PokerStars Hand #200: Hold'em No Limit ($0.01/$0.02) - 2024/01/15 20:30:00 ET\n"
    "Table 'Hold'em Club' 6-max Seat #1 is the button\n"
    "Seat 1: Hero ($2.00 in chips)\n"
    "Seat 2: Keltu :D ($2.00 in chips)\n"
    "Seat 3: a: b ($1.00 in chips) is sitting out\n"
    "Hero: posts small blind $0.01\n"
    "Keltu :D: posts big blind $0.02\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [Ah Kd]\n"
    "Hero: raises $0.04 to $0.06\n"
    "Keltu :D: calls $0.04\n"
    "*** FLOP *** [2c 7h Ts]\n"
    "Keltu :D: bets $0.10\n"
    "Hero: calls $0.10\n"
    "*** TURN *** [2c 7h Ts] [3d]\n"
    "*** RIVER *** [2c 7h Ts 3d] [9s]\n"
    "*** SHOW DOWN ***\n"
    "Hero: shows [Ah Kd] (high card Ace)\n"
    "Keltu :D: shows [Tc Td] (three of a kind, Tens)\n"
    "Keltu :D collected $0.32 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $0.32 | Rake $0\n"
    "Board [2c 7h Ts 3d 9s]\n"
    "Seat 2: Keltu :D (big blind) showed [Tc Td] and won ($0.32) with three of a kind, Tens";

// Puts "\n\n" after every hand, the last one included. For {H1, H2} the result is H1, a blank
// line, H2, a blank line. An empty list gives an empty string.
std::string session_text(std::initializer_list<std::string_view> hands) {
  std::string text;
  for (std::string_view hand : hands) {
    text += hand;
    text += "\n\n";
  }
  return text;
}

}  // namespace veltraxin::testing
