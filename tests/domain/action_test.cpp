/*
 * Tests the text form of action keys: a kind name alone, or "Kind:amount". parse_action_string
 * reads the text back into an ActionKey and returns the error messages listed in the cases.
 * format_action_string writes an amount only for the kinds that can carry one.
 */
#include "domain/action.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltraxin::domain {
namespace {

TEST(ActionString, child_keys_parse_or_fail_with_the_page_texts) {
  struct Case {
    std::string text;
    std::optional<ActionKey> key;
    std::string error;
  };
  // Kind names are case-sensitive. Only Bet, Raise and RunoutCard accept ":amount"; other kinds,
  // including an empty name, are rejected by kind before the amount is read, as "Call:" shows. The
  // amount is an unsigned 64-bit integer: leading zeros and one leading plus are accepted, up to
  // UINT64_MAX. Signs, spaces, decimals, a second colon and overflow fail with integer-parse
  // messages.
  const std::vector<Case> cases = {
      {"Bet:100", ActionKey{ActionKind::Bet, 100}, ""},
      {"Raise:+25", ActionKey{ActionKind::Raise, 25}, ""},
      {"RunoutCard:0", ActionKey{ActionKind::RunoutCard, 0}, ""},
      {"Bet:007", ActionKey{ActionKind::Bet, 7}, ""},
      {"Bet", ActionKey{ActionKind::Bet, std::nullopt}, ""},
      {"Check", ActionKey{ActionKind::Check, std::nullopt}, ""},
      {"AllIn", ActionKey{ActionKind::AllIn, std::nullopt}, ""},
      {"Bet:18446744073709551615", ActionKey{ActionKind::Bet, UINT64_MAX}, ""},
      {"Call:50", std::nullopt, "unknown action kind with amount: Call"},
      {"AllIn:100", std::nullopt, "unknown action kind with amount: AllIn"},
      {":5", std::nullopt, "unknown action kind with amount: "},
      {"bet:5", std::nullopt, "unknown action kind with amount: bet"},
      {"Call:", std::nullopt, "unknown action kind with amount: Call"},
      {"Bet:", std::nullopt, "cannot parse integer from empty string"},
      {"Bet:-5", std::nullopt, "invalid digit found in string"},
      {"Bet: 5", std::nullopt, "invalid digit found in string"},
      {"Bet:5.5", std::nullopt, "invalid digit found in string"},
      {"Bet:10:20", std::nullopt, "invalid digit found in string"},
      {"Bet:+", std::nullopt, "invalid digit found in string"},
      {"Bet:++5", std::nullopt, "invalid digit found in string"},
      {"Bet:18446744073709551616", std::nullopt, "number too large to fit in target type"},
      {"Bet:99999999999999999999999", std::nullopt, "number too large to fit in target type"},
      {"check", std::nullopt, "unknown action kind: check"},
      {"Raises", std::nullopt, "unknown action kind: Raises"},
      {"", std::nullopt, "unknown action kind: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<ActionKey> got = parse_action_string(c.text);
    // A case with a key expects success; a case without one expects exactly the listed error.
    if (c.key) {
      ASSERT_TRUE(got.ok()) << got.error().message;
      EXPECT_EQ(*got, *c.key);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message, c.error);
    }
  }
}

TEST(ActionString, written_keys_read_back_except_amounts_only_bets_carry) {
  struct Case {
    ActionKey key;
    std::string text;
    ActionKey read_back;
  };
  const std::vector<Case> cases = {
      {{ActionKind::Bet, 100}, "Bet:100", {ActionKind::Bet, 100}},
      {{ActionKind::Raise, 0}, "Raise:0", {ActionKind::Raise, 0}},
      {{ActionKind::RunoutCard, 37}, "RunoutCard:37", {ActionKind::RunoutCard, 37}},
      {{ActionKind::Bet, std::nullopt}, "Bet", {ActionKind::Bet, std::nullopt}},
      {{ActionKind::Fold, std::nullopt}, "Fold", {ActionKind::Fold, std::nullopt}},
      // A donk's amount has no place in the text and is lost.
      {{ActionKind::Donk, 30}, "Donk", {ActionKind::Donk, std::nullopt}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_action_string(c.key), c.text);
    // The key read back differs from the written key only for Donk, whose amount is dropped when
    // formatted.
    EXPECT_EQ(*parse_action_string(c.text), c.read_back);
  }
}

}  // namespace
}  // namespace veltraxin::domain
