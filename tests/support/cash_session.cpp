/*
 * Supplies hand-history text as fixtures: two hands that follow the same line to a river bet and
 * differ only in the hero's answer to it, and a twelve-hand session of varied lines. Each hand is
 * built by string-literal concatenation from macros for the header and the seating, and the macros
 * are undefined after use so they stay local to this file. Hands in the session are separated by
 * two blank lines. Except for the three-way hand, each hand seats Hero and Villain with $100 each
 * at $0.50/$1 blinds, and the blinds decide who acts first after the flop.
 */
#include "support/cash_session.h"

namespace veltraxin::testing {

// number must be a string literal, since it is pasted into the header. The shared part runs up to
// the villain's $6 river bet, with a pot of 3+3 preflop and 3+3 on the flop, 12 in all.
#define CALL_CHECK_TO_THE_RIVER(number) \
    "PokerStars Hand #" number ": Hold'em No Limit ($0.50/$1 USD) - 2024/02/01 20:00:00 ET\n" \
    "Table 'Gamma' 6-max Seat #1 is the button\n" \
    "Seat 1: Hero ($100 in chips)\n" \
    "Seat 2: Villain ($100 in chips)\n" \
    "Hero: posts small blind $0.50\n" \
    "Villain: posts big blind $1\n" \
    "*** HOLE CARDS ***\n" \
    "Dealt to Hero [Ah Kd]\n" \
    "Hero: raises $2 to $3\n" \
    "Villain: calls $2\n" \
    "*** FLOP *** [2c 7h Ts]\n" \
    "Villain: bets $3\n" \
    "Hero: calls $3\n" \
    "*** TURN *** [2c 7h Ts] [3d]\n" \
    "Villain: checks\n" \
    "Hero: checks\n" \
    "*** RIVER *** [2c 7h Ts 3d] [9s]\n" \
    "Villain: bets $6\n"

// Calling the $6 makes the pot 12 + 6 + 6 = 24, which the villain wins at showdown with queens.
const std::string_view kCallCheckCall =
    CALL_CHECK_TO_THE_RIVER("200")
    "Hero: calls $6\n"
    "*** SHOW DOWN ***\n"
    "Villain: shows [Qc Qd] (a pair of Queens)\n"
    "Hero: mucks hand\n"
    "Villain collected $24 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $24 | Rake $0\n"
    "Board [2c 7h Ts 3d 9s]\n"
    "Seat 1: Hero (button) (small blind) mucked [Ah Kd]\n"
    "Seat 2: Villain (big blind) showed [Qc Qd] and won ($24)";

// Folding returns the uncalled $6, so the villain collects only the 12 already in the pot.
const std::string_view kCallCheckFold =
    CALL_CHECK_TO_THE_RIVER("201")
    "Hero: folds\n"
    "Uncalled bet ($6) returned to Villain\n"
    "Villain collected $12 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $12 | Rake $0\n"
    "Board [2c 7h Ts 3d 9s]\n"
    "Seat 1: Hero (button) (small blind) folded on the River\n"
    "Seat 2: Villain (big blind) collected ($12)";

#undef CALL_CHECK_TO_THE_RIVER

// number and minute are string literals, so each session hand gets its own id and timestamp.
#define HEADER(number, minute) \
    "PokerStars Hand #" number ": Hold'em No Limit ($0.50/$1 USD) - 2024/02/01 21:" minute ":00 ET\n"
// The hero holds the button and posts the small blind, so he acts first preflop and last on later
// streets.
#define HERO_BUTTON \
    "Table 'Delta' 6-max Seat #1 is the button\n" \
    "Seat 1: Hero ($100 in chips)\n" \
    "Seat 2: Villain ($100 in chips)\n" \
    "Hero: posts small blind $0.50\n" \
    "Villain: posts big blind $1\n" \
    "*** HOLE CARDS ***\n"
// The villain holds the button, so the hero in the big blind acts first on every street after the
// flop.
#define HERO_BIG_BLIND \
    "Table 'Delta' 6-max Seat #2 is the button\n" \
    "Seat 1: Hero ($100 in chips)\n" \
    "Seat 2: Villain ($100 in chips)\n" \
    "Villain: posts small blind $0.50\n" \
    "Hero: posts big blind $1\n" \
    "*** HOLE CARDS ***\n"

// Pot totals follow from the actions. In hand 304 the pot is 6 preflop, 8 on the flop and 10 + 10
// on the river, giving 34, and the $83 above the villain's bet comes back as uncalled. In hand 302
// the villain raises to $6 against a $2 bet, so $4 is returned and the pot is 6 + 2 + 2 = 10. Hand
// 305 reaches 200 with both stacks in, and hand 306 gives 9 preflop plus 15 on the flop, 24,
// across three players.
const std::string_view kCashSession =
    // A check-raise on the flop, a turn bet the villain folds to.
    HEADER("301", "01") HERO_BIG_BLIND
    "Dealt to Hero [Kh Qh]\n"
    "Villain: raises $2 to $3\n"
    "Hero: calls $2\n"
    "*** FLOP *** [Kc 8d 4h]\n"
    "Hero: checks\n"
    "Villain: bets $2\n"
    "Hero: raises $4 to $6\n"
    "Villain: calls $4\n"
    "*** TURN *** [Kc 8d 4h] [Js]\n"
    "Hero: bets $9\n"
    "Villain: folds\n"
    "Uncalled bet ($9) returned to Hero\n"
    "Hero collected $18 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $18 | Rake $0\n"
    "Board [Kc 8d 4h Js]\n\n\n"
    // A flop bet, then a fold to the check-raise.
    HEADER("302", "02") HERO_BUTTON
    "Dealt to Hero [Ac Qd]\n"
    "Hero: raises $2 to $3\n"
    "Villain: calls $2\n"
    "*** FLOP *** [9c 9d 2s]\n"
    "Villain: checks\n"
    "Hero: bets $2\n"
    "Villain: raises $4 to $6\n"
    "Hero: folds\n"
    "Uncalled bet ($4) returned to Villain\n"
    "Villain collected $10 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $10 | Rake $0\n"
    "Board [9c 9d 2s]\n\n\n"
    // Leads on flop and turn, a call of the turn raise, check-call river.
    HEADER("303", "03") HERO_BIG_BLIND
    "Dealt to Hero [Ad 5d]\n"
    "Villain: raises $2 to $3\n"
    "Hero: calls $2\n"
    "*** FLOP *** [Ah 5c 6d]\n"
    "Hero: bets $4\n"
    "Villain: calls $4\n"
    "*** TURN *** [Ah 5c 6d] [7s]\n"
    "Hero: bets $10\n"
    "Villain: raises $20 to $30\n"
    "Hero: calls $20\n"
    "*** RIVER *** [Ah 5c 6d 7s] [2h]\n"
    "Hero: checks\n"
    "Villain: bets $20\n"
    "Hero: calls $20\n"
    "*** SHOW DOWN ***\n"
    "Villain: shows [8h 4h] (a straight, Four to Eight)\n"
    "Hero: mucks hand\n"
    "Villain collected $120 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $120 | Rake $0\n"
    "Board [Ah 5c 6d 7s 2h]\n\n\n"
    // A river check-raise all-in that the villain folds to.
    HEADER("304", "04") HERO_BUTTON
    "Dealt to Hero [Qd Qh]\n"
    "Hero: raises $2 to $3\n"
    "Villain: calls $2\n"
    "*** FLOP *** [Qs Th 3c]\n"
    "Villain: checks\n"
    "Hero: bets $4\n"
    "Villain: calls $4\n"
    "*** TURN *** [Qs Th 3c] [8h]\n"
    "Villain: checks\n"
    "Hero: checks\n"
    "*** RIVER *** [Qs Th 3c 8h] [2d]\n"
    "Villain: bets $10\n"
    "Hero: raises $83 to $93 and is all-in\n"
    "Villain: folds\n"
    "Uncalled bet ($83) returned to Hero\n"
    "Hero collected $34 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $34 | Rake $0\n"
    "Board [Qs Th 3c 8h 2d]\n\n\n"
    // The villain shoves the flop: the hero's call faces a locked all-in.
    HEADER("305", "05") HERO_BIG_BLIND
    "Dealt to Hero [Jh Jc]\n"
    "Villain: raises $2 to $3\n"
    "Hero: calls $2\n"
    "*** FLOP *** [Jd 6s 2c]\n"
    "Hero: checks\n"
    "Villain: bets $97 and is all-in\n"
    "Hero: calls $97\n"
    "*** TURN *** [Jd 6s 2c] [5h]\n"
    "*** RIVER *** [Jd 6s 2c 5h] [Kd]\n"
    "*** SHOW DOWN ***\n"
    "Hero: shows [Jh Jc] (three of a kind, Jacks)\n"
    "Villain: shows [6h 6d] (three of a kind, Sixes)\n"
    "Hero collected $200 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $200 | Rake $0\n"
    "Board [Jd 6s 2c 5h Kd]\n\n\n"
    // Three players see every street.
    HEADER("306", "06")
    "Table 'Delta' 6-max Seat #1 is the button\n"
    "Seat 1: Hero ($100 in chips)\n"
    "Seat 2: Small ($100 in chips)\n"
    "Seat 3: Big ($100 in chips)\n"
    "Small: posts small blind $0.50\n"
    "Big: posts big blind $1\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [Kh Ks]\n"
    "Hero: raises $2 to $3\n"
    "Small: calls $2.50\n"
    "Big: calls $2\n"
    "*** FLOP *** [5h 5d Kc]\n"
    "Small: checks\n"
    "Big: checks\n"
    "Hero: bets $5\n"
    "Small: calls $5\n"
    "Big: calls $5\n"
    "*** TURN *** [5h 5d Kc] [Tc]\n"
    "Small: checks\n"
    "Big: checks\n"
    "Hero: checks\n"
    "*** RIVER *** [5h 5d Kc Tc] [4s]\n"
    "Small: checks\n"
    "Big: checks\n"
    "Hero: checks\n"
    "*** SHOW DOWN ***\n"
    "Hero: shows [Kh Ks] (a full house, Kings full of Fives)\n"
    "Hero collected $24 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $24 | Rake $0\n"
    "Board [5h 5d Kc Tc 4s]\n\n\n"
    // A raise of a donk bet, a turn bet, a river check behind.
    HEADER("307", "07") HERO_BUTTON
    "Dealt to Hero [Tc Jc]\n"
    "Hero: raises $2 to $3\n"
    "Villain: calls $2\n"
    "*** FLOP *** [7c 8c 9d]\n"
    "Villain: bets $4\n"
    "Hero: raises $8 to $12\n"
    "Villain: calls $8\n"
    "*** TURN *** [7c 8c 9d] [Kh]\n"
    "Villain: checks\n"
    "Hero: bets $15\n"
    "Villain: calls $15\n"
    "*** RIVER *** [7c 8c 9d Kh] [2s]\n"
    "Villain: checks\n"
    "Hero: checks\n"
    "*** SHOW DOWN ***\n"
    "Hero: shows [Tc Jc] (a straight, Seven to Jack)\n"
    "Villain: mucks hand\n"
    "Hero collected $60 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $60 | Rake $0\n"
    "Board [7c 8c 9d Kh 2s]\n\n\n"
    // A limped pot: checks, a turn stab, a river fold to a bet.
    HEADER("308", "08") HERO_BIG_BLIND
    "Dealt to Hero [9s 8s]\n"
    "Villain: calls $0.50\n"
    "Hero: checks\n"
    "*** FLOP *** [Ad Kd 3s]\n"
    "Hero: checks\n"
    "Villain: checks\n"
    "*** TURN *** [Ad Kd 3s] [4c]\n"
    "Hero: bets $1\n"
    "Villain: calls $1\n"
    "*** RIVER *** [Ad Kd 3s 4c] [Qh]\n"
    "Hero: checks\n"
    "Villain: bets $3\n"
    "Hero: folds\n"
    "Uncalled bet ($3) returned to Villain\n"
    "Villain collected $4 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $4 | Rake $0\n"
    "Board [Ad Kd 3s 4c Qh]\n\n\n"
    // Odd sizes: a continuation bet, a turn call, a river fold.
    HEADER("309", "09") HERO_BUTTON
    "Dealt to Hero [Ac 2c]\n"
    "Hero: raises $1.50 to $2.50\n"
    "Villain: calls $1.50\n"
    "*** FLOP *** [3h 3s 8c]\n"
    "Villain: checks\n"
    "Hero: bets $1.50\n"
    "Villain: calls $1.50\n"
    "*** TURN *** [3h 3s 8c] [Jc]\n"
    "Villain: bets $4\n"
    "Hero: calls $4\n"
    "*** RIVER *** [3h 3s 8c Jc] [Kd]\n"
    "Villain: bets $12.50\n"
    "Hero: folds\n"
    "Uncalled bet ($12.50) returned to Villain\n"
    "Villain collected $16 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $16 | Rake $0\n"
    "Board [3h 3s 8c Jc Kd]\n\n\n"
    // Checks to a turn bet that the hero calls, checked river.
    HEADER("310", "10") HERO_BIG_BLIND
    "Dealt to Hero [9h 9d]\n"
    "Villain: raises $2 to $3\n"
    "Hero: calls $2\n"
    "*** FLOP *** [As 7h 4d]\n"
    "Hero: checks\n"
    "Villain: checks\n"
    "*** TURN *** [As 7h 4d] [6h]\n"
    "Hero: checks\n"
    "Villain: bets $5\n"
    "Hero: calls $5\n"
    "*** RIVER *** [As 7h 4d 6h] [6c]\n"
    "Hero: checks\n"
    "Villain: checks\n"
    "*** SHOW DOWN ***\n"
    "Hero: shows [9h 9d] (two pair, Nines and Sixes)\n"
    "Villain: mucks hand\n"
    "Hero collected $16 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $16 | Rake $0\n"
    "Board [As 7h 4d 6h 6c]\n\n\n"
    // A bet, a raise and a re-raise on the flop, then a turn check-fold.
    HEADER("311", "11") HERO_BUTTON
    "Dealt to Hero [Ks Kd]\n"
    "Hero: raises $2 to $3\n"
    "Villain: calls $2\n"
    "*** FLOP *** [Th 4h 2d]\n"
    "Villain: bets $2\n"
    "Hero: raises $4 to $6\n"
    "Villain: raises $10 to $16\n"
    "Hero: calls $10\n"
    "*** TURN *** [Th 4h 2d] [Ah]\n"
    "Villain: bets $20\n"
    "Hero: folds\n"
    "Uncalled bet ($20) returned to Villain\n"
    "Villain collected $38 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $38 | Rake $0\n"
    "Board [Th 4h 2d Ah]\n\n\n"
    // The hero donks the turn and bets the river; the villain calls both.
    HEADER("312", "12") HERO_BIG_BLIND
    "Dealt to Hero [8d 7d]\n"
    "Villain: raises $2 to $3\n"
    "Hero: calls $2\n"
    "*** FLOP *** [9s 6c 2h]\n"
    "Hero: checks\n"
    "Villain: bets $2\n"
    "Hero: calls $2\n"
    "*** TURN *** [9s 6c 2h] [Qd]\n"
    "Hero: bets $7\n"
    "Villain: calls $7\n"
    "*** RIVER *** [9s 6c 2h Qd] [5s]\n"
    "Hero: bets $20\n"
    "Villain: calls $20\n"
    "*** SHOW DOWN ***\n"
    "Hero: shows [8d 7d] (a straight, Five to Nine)\n"
    "Villain: mucks hand\n"
    "Hero collected $64 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $64 | Rake $0\n"
    "Board [9s 6c 2h Qd 5s]\n\n\n";

#undef HERO_BIG_BLIND
#undef HERO_BUTTON
#undef HEADER

}  // namespace veltraxin::testing
