/*
 * Checks how classify_preflop_scenario labels one player's preflop line. The label depends on the
 * raises before that player's first action, any calls between the raise and that action, the
 * action itself, and, for an opener, the answer to a re-raise. It also checks that
 * parse_action_kind accepts only its exact words.
 */
#include "villains/preflop_scenario.h"

#include <gtest/gtest.h>

#include "villains/villain_hands.h"

namespace veltraxin::villains {
namespace {

using testing::line;

TEST(PreflopScenario, ClassifiesByRaisesFacedCallersBetweenAndTheFirstAction) {
  struct Case {
    std::vector<hand_history::ImportedAction> preflop;
    std::optional<PreflopScenario> expected;
  };
  using S = PreflopScenario;
  // A line where P never acts, or whose first action by P is not a known word, gives no scenario.
  // An unknown word in a later answer, such as "Raise", is passed over, so the opener stays Open.
  const std::vector<Case> cases{
      // Unraised pot.
      {line({{"A", "fold"}, {"P", "call"}}), S::Limp},
      {line({{"A", "call"}, {"P", "raise"}}), S::Open},  // limpers are not counted
      {line({{"P", "fold"}}), S::Other},
      {line({{"A", "fold"}, {"P", "check"}}), S::Other},
      {line({{"A", "bet"}, {"P", "call"}}), S::Limp},  // a bet is no raise
      // After an open.
      {line({{"P", "raise"}, {"A", "call"}, {"P", "check"}}), S::Open},
      {line({{"P", "raise"}, {"A", "raise"}, {"P", "fold"}}), S::FoldVsThreeBet},
      {line({{"P", "raise"}, {"A", "raise"}, {"B", "call"}, {"P", "call"}}), S::CallVsThreeBet},
      {line({{"P", "raise"}, {"A", "raise"}, {"P", "raise"}}), S::FourBet},
      {line({{"P", "raise"}, {"A", "raise"}}), S::Open},  // never acts again
      {line({{"P", "raise"}, {"A", "raise"}, {"P", "Raise"}}), S::Open},
      // Facing one raise.
      {line({{"A", "raise"}, {"P", "call"}}), S::DefendCall},
      {line({{"A", "raise"}, {"P", "raise"}}), S::ThreeBet},
      {line({{"A", "raise"}, {"P", "fold"}}), S::Other},
      {line({{"A", "raise"}, {"B", "call"}, {"P", "call"}}), S::ColdCall},
      {line({{"A", "raise"}, {"B", "call"}, {"P", "raise"}}), S::Squeeze},
      {line({{"B", "call"}, {"A", "raise"}, {"P", "call"}}), S::DefendCall},  // call before the raise
      // Facing two raises, whatever the answer.
      {line({{"A", "raise"}, {"B", "raise"}, {"P", "raise"}}), S::Other},
      {line({{"A", "raise"}, {"B", "raise"}, {"P", "call"}}), S::Other},
      // No scenario.
      {line({{"A", "raise"}}), std::nullopt},
      {line({{"P", "raises"}, {"A", "call"}}), std::nullopt},
      {line({{"p", "raise"}}), std::nullopt},  // names compare exactly
  };
  // The index goes into each failure message because the cases carry no names.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(classify_preflop_scenario(cases[i].preflop, "P"), cases[i].expected) << "case " << i;
  }
}

TEST(PreflopScenario, ActionWordsMustBeExactLowerCase) {
  // Capitalised, plural, empty and blind-posting words are all refused.
  for (const char* word : {"Fold", "CALL", "raises", "bets", "", "post_bb"}) {
    EXPECT_EQ(parse_action_kind(word), std::nullopt) << word;
  }
  EXPECT_EQ(parse_action_kind("check"), ActionKind::Check);
}

}  // namespace
}  // namespace veltraxin::villains
