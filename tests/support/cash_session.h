#pragma once
// Heads-up cash hands in PokerStars form for the analysis tests, $0.50/$1,
// $100 stacks unless a seat says otherwise.
//
// kCallCheckCall: the hero (button) calls a flop bet, checks behind on the
//   turn after the villain's check and calls a river bet.
// kCallCheckFold: the same hand with a river fold instead of the call.
// kCashSession: twelve hands in one session text: ten heads-up postflop
//   hands, one where the villain's flop shove locks the hero's call, and one
//   that stays three-way to the river.

#include <string_view>

namespace veltraxin::testing {

extern const std::string_view kCallCheckCall;
extern const std::string_view kCallCheckFold;
extern const std::string_view kCashSession;

}  // namespace veltraxin::testing
