#pragma once
// Short PokerStars hands shared by the hand-history, store and command tests.
//
// kHandH1: a $0.01/$0.02 heads-up hand the hero loses on the river (folds to
//   a bet); no winnings, so no net result.
// kHandH2: the same hand as #101, where the hero bets the river and wins
//   $0.24 uncalled: net +0.12 after the returned bet.
// kHandH3: $0.50/$1, three-way all-in preflop with a main and a side pot,
//   both won by the hero: collected 120, net +70.
// kHandH4AllInPosts: a tournament hand (antes 25, blinds 100/200) where an
//   ante and a small blind each take a player's last chips, and a player
//   sitting out keeps a bounty and posts the big blind.
// kHandH5Names: a cash hand against "Keltu :D", with "a: b" sitting out, at
//   the table "Hold'em Club"; stakes printed without a currency word.

#include <initializer_list>
#include <string>
#include <string_view>

namespace veltraxin::testing {

extern const std::string_view kHandH1;
extern const std::string_view kHandH2;
extern const std::string_view kHandH3;
extern const std::string_view kHandH4AllInPosts;
extern const std::string_view kHandH5Names;

// Hands joined as a session file writes them: a blank line after each.
std::string session_text(std::initializer_list<std::string_view> hands);

}  // namespace veltraxin::testing
