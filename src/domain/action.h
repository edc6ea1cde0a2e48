#pragma once
// Tree actions and the action keys that name a node's children.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "domain/string_enum_kind.h"
#include "json/record.h"

namespace veltraxin::domain {

// The codes are the stored ones; the engine tests kinds by them.
enum class ActionKind : std::uint8_t {
  Check = 0,
  Bet = 1,
  Call = 2,
  Raise = 3,
  Fold = 4,
  Donk = 5,
  AllIn = 6,
  RunoutCard = 7,
};

inline constexpr int kActionKindCount = 8;

// "Check", "Bet", ... "RunoutCard".
std::string_view action_kind_name(ActionKind kind);
std::optional<ActionKind> action_kind_from_name(std::string_view name);

// One action offered at a tree node. `amount` is the chips a Bet, Raise or
// Donk puts in (not a raise-to total), or the dealt card's index for a
// RunoutCard; `pot_fraction` is the rule entry a Bet or Raise was sized from.
struct Action {
  ActionKind kind = ActionKind::Check;
  std::optional<std::uint64_t> amount;
  std::optional<double> pot_fraction;

  bool operator==(const Action&) const = default;
};

// Bet, Raise and Donk: the actions that leave the next player facing a bet.
inline constexpr bool is_bet_kind(ActionKind kind) {
  return kind == ActionKind::Bet || kind == ActionKind::Raise || kind == ActionKind::Donk;
}

// The key of a node's `children`: kind and amount, no pot fraction, so two
// actions of one kind and amount lead to the same child.
struct ActionKey {
  ActionKind kind = ActionKind::Check;
  std::optional<std::uint64_t> amount;

  bool operator==(const ActionKey&) const = default;
  auto operator<=>(const ActionKey&) const = default;
};

inline ActionKey action_key(const Action& action) {
  return ActionKey{action.kind, action.amount};
}

// "Bet:100", "RunoutCard:37", "Check". Only Bet, Raise and RunoutCard carry
// their amount in the text; any other kind is written as its bare name.
std::string format_action_string(const ActionKey& key);

// The reverse of format_action_string, on the whole text. Fails with
// "unknown action kind with amount: {kind part}", "unknown action kind: {s}"
// or the integer parse message of the amount.
Result<ActionKey> parse_action_string(std::string_view text);

}  // namespace veltraxin::domain

namespace veltraxin::json {

template <>
struct EnumForm<domain::ActionKind> {
  static constexpr std::array<std::string_view, domain::kActionKindCount> names{
      "Check", "Bet", "Call", "Raise", "Fold", "Donk", "AllIn", "RunoutCard"};
};
template <>
struct Kind<domain::ActionKind> : domain::StringEnumKind<domain::ActionKind> {};

// {"kind":"Bet","amount":100,"pot_fraction":0.5}; all three keys always
// written, none as null.
template <>
struct RecordForm<domain::Action> {
  static constexpr std::string_view name = "Action";
  static constexpr auto fields = std::make_tuple(
      required("kind", &domain::Action::kind), optional("amount", &domain::Action::amount),
      optional("pot_fraction", &domain::Action::pot_fraction));
};

}  // namespace veltraxin::json
