#pragma once
// Short Winamax hands shared by the parser, import and command tests.
//
// kHandW1: a 0.01€/0.02€ heads-up cash hand the hero wins on the flop
//   (collected 0.12€, no rake), in the client's plain layout.
// kHandW1Markup: the same hand as a forum post: bold street headings with
//   the cards on the next line, in other letter cases.
// kHandW2: a second hand of the same table, #…-11-…, against Villain and
//   Other; the hero wins a main and a side pot.
// kHandW3Tournament: a tournament hand (antes 25, blinds 100/200) at the
//   table "Hold'em Sunday(123703551)#07", against "Keltu :D" and "Jo calls
//   Mom", with "Zed" sitting out; the pot is printed "2.5k".
// kSummaryW3: the summary of that tournament.

#include <string_view>

namespace veltraxin::testing {

extern const std::string_view kHandW1;
extern const std::string_view kHandW1Markup;
extern const std::string_view kHandW2;
extern const std::string_view kHandW3Tournament;
extern const std::string_view kSummaryW3;

}  // namespace veltraxin::testing
