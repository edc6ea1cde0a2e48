/*
 * Converts action kinds and action keys to and from text. Kind names come from the JSON enum
 * form's name table. A key's text is the bare name, or "Name:amount" for the kinds
 * carries_amount_in_text accepts. Parsing splits at the first colon and reads the amount with a
 * strict unsigned decimal parser.
 */
#include "domain/action.h"

namespace veltraxin::domain {
namespace {

// Unsigned 64-bit decimal with one optional leading '+', leading zeros
// allowed; the messages are the ones the page already knows.
Result<std::uint64_t> parse_u64_decimal(std::string_view text) {
  if (text.empty()) return make_error("cannot parse integer from empty string");
  std::string_view digits = text;
  // Only one '+' is removed, so "++5" fails the digit check below.
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return make_error("invalid digit found in string");
  // Every character is checked before any arithmetic, so a bad digit is reported even after an
  // overflowing prefix.
  for (char c : digits) {
    if (c < '0' || c > '9') return make_error("invalid digit found in string");
  }
  std::uint64_t value = 0;
  for (char c : digits) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // The test runs before multiplying. At value 1844674407370955161, digit 5 still fits and gives
    // UINT64_MAX, while digit 6 fails.
    if (value > (UINT64_MAX - digit) / 10) {
      return make_error("number too large to fit in target type");
    }
    value = value * 10 + digit;
  }
  return value;
}

bool carries_amount_in_text(ActionKind kind) {
  return kind == ActionKind::Bet || kind == ActionKind::Raise || kind == ActionKind::RunoutCard;
}

}  // namespace

std::string_view action_kind_name(ActionKind kind) {
  return json::EnumKind<ActionKind>::name_of(kind);
}

std::optional<ActionKind> action_kind_from_name(std::string_view name) {
  return json::EnumKind<ActionKind>::exactly_named(name);
}

std::string format_action_string(const ActionKey& key) {
  std::string text(action_kind_name(key.kind));
  // A Donk's amount is left out of the text even when it is set, so parsing that text gives a key
  // with no amount.
  if (carries_amount_in_text(key.kind) && key.amount) {
    text += ':';
    text += std::to_string(*key.amount);
  }
  return text;
}

Result<ActionKey> parse_action_string(std::string_view text) {
  const std::size_t colon = text.find(':');
  // Without a colon the whole text must be a kind name, and the key carries no amount, even for
  // Bet.
  if (colon == std::string_view::npos) {
    const auto kind = action_kind_from_name(text);
    if (!kind) return make_error("unknown action kind: " + std::string(text));
    return ActionKey{*kind, std::nullopt};
  }
  const std::string_view kind_part = text.substr(0, colon);
  const auto kind = action_kind_from_name(kind_part);
  // The kind is judged before the amount, so "Call:x" names the kind.
  if (!kind || !carries_amount_in_text(*kind)) {
    return make_error("unknown action kind with amount: " + std::string(kind_part));
  }
  VX_TRY(const std::uint64_t amount, parse_u64_decimal(text.substr(colon + 1)));
  return ActionKey{*kind, amount};
}

}  // namespace veltraxin::domain
