/*
 * Turns the page's class-weight matrix into per-combo ranges, and edits, filters and counts those
 * ranges. Edits take the range by value and return the changed copy. Import holds labels to the
 * same real-combo rule as the edits.
 */
#include "commands/range.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <unordered_map>

#include <fmt/format.h>

#include "domain/card.h"
#include "domain/combo.h"
#include "domain/hand_class.h"
#include "json/messages.h"

namespace veltraxin::commands {
namespace {

// A key naming one card twice parses, but no hand holds it.
std::optional<domain::Combo> parse_real_combo(const std::string& key) {
  std::optional<domain::Combo> combo = domain::parse_combo_key(key);
  if (combo && combo->first == combo->second) return std::nullopt;
  return combo;
}

}  // namespace

RangeResult create_range(const ClassWeights& matrix_weights,
                         const std::vector<std::string>& available_cards) {
  std::unordered_map<std::string, double> class_weights;
  for (const auto& [label, weight] : matrix_weights) {
    // std::clamp returns NaN unchanged, and the > 0.0 test below then skips that class. Because of
    // insert_or_assign, a repeated label takes its last weight.
    class_weights.insert_or_assign(label, std::clamp(weight, 0.0, 1.0));
  }
  const std::vector<domain::Card> cards = domain::parse_card_list(available_cards);
  RangeResult result;
  // Each unordered pair is visited once because b starts past a. Five cards give 10 pairs, and
  // each is looked up by its class label.
  for (std::size_t a = 0; a < cards.size(); ++a) {
    for (std::size_t b = a + 1; b < cards.size(); ++b) {
      if (cards[a] == cards[b]) continue;  // a card listed twice pairs with nothing new
      const auto weight = class_weights.find(domain::class_label_of(cards[a], cards[b]));
      if (weight == class_weights.end() || !(weight->second > 0.0)) continue;
      const domain::Combo combo = domain::make_combo(cards[a], cards[b]);
      // The stored key comes from format_card_pair_label, so it is that formatter's text, not the
      // page's card text.
      result.range.combos.insert_or_assign(domain::format_card_pair_label(combo), weight->second);
    }
  }
  // The count is taken after the loop, so pairs that map to one key count once.
  result.combo_count = static_cast<std::uint64_t>(result.range.combos.size());
  return result;
}

domain::PlayerRange update_combo_weight(domain::PlayerRange range, const std::string& combo_key,
                                        double weight) {
  const std::optional<domain::Combo> combo = parse_real_combo(combo_key);
  if (!combo) return range;
  const std::string key = domain::format_card_pair_label(*combo);
  // A NaN weight fails this test and removes the combo, just as 0 or a negative weight does.
  if (weight > 0.0) {
    range.combos.insert_or_assign(key, std::min(weight, 1.0));
  } else {
    range.combos.erase(key);
  }
  return range;
}

domain::PlayerRange remove_blocked_combos(domain::PlayerRange range,
                                          const std::vector<std::string>& board_cards) {
  std::uint64_t board_mask = 0;
  for (const domain::Card& card : domain::parse_card_list(board_cards)) {
    board_mask |= domain::card_bit(card);
  }
  std::erase_if(range.combos, [&](const auto& entry) {
    const std::optional<domain::Combo> combo = domain::parse_combo_key(entry.first);
    // Keys that parse_combo_key cannot read are dropped here. A key naming one card twice passes
    // this parse and is dropped only if the board holds that card.
    if (!combo) return true;
    const std::uint64_t combo_mask =
        domain::card_bit(combo->first) | domain::card_bit(combo->second);
    return (combo_mask & board_mask) != 0;
  });
  return range;
}

std::uint64_t count_live_combos(const domain::PlayerRange& range, const domain::Board& board) {
  std::uint64_t board_mask = 0;
  for (const domain::Card& card : board.cards) {
    // Invalid board cards are left out of the mask rather than failing the count.
    if (domain::is_valid_card(card)) board_mask |= domain::card_bit(card);
  }
  // "AhKd" and "KdAh" name one combo: each is counted once.
  std::bitset<domain::kDeckSize * domain::kDeckSize> seen;
  std::uint64_t live = 0;
  for (const auto& [key, weight] : range.combos) {
    if (!(weight > 0.0)) continue;  // NaN does not count
    const std::optional<domain::Combo> combo = parse_real_combo(key);
    if (!combo) continue;
    const std::uint64_t mask = domain::card_bit(combo->first) | domain::card_bit(combo->second);
    if (mask & board_mask) continue;
    // The index is first * kDeckSize + second, so the bitset holds one bit per ordered card pair.
    const std::size_t index = static_cast<std::size_t>(domain::card_index(combo->first)) *
                                  domain::kDeckSize +
                              static_cast<std::size_t>(domain::card_index(combo->second));
    if (seen.test(index)) continue;
    seen.set(index);
    ++live;
  }
  return live;
}

}  // namespace veltraxin::commands

namespace veltraxin::commands {

Result<std::optional<domain::PlayerRange>> import_range_json(std::string_view text) {
  auto parsed = domain::parse_player_range_json(text);
  // Text that is not a range gives an empty optional, not an error. Only a bad label inside a
  // readable range is an error.
  if (!parsed) return std::optional<domain::PlayerRange>();
  domain::PlayerRange range;
  for (const auto& [key, weight] : parsed->combos) {
    if (!parse_real_combo(key)) {
      return make_error(fmt::format("invalid combo label: {}", json::clip_quoted_value(key)));
    }
    // The key is kept as written, not reformatted. Entries at 0, below 0, or NaN are left out.
    if (weight > 0.0) range.combos.emplace(key, std::min(weight, 1.0));
  }
  return std::optional<domain::PlayerRange>(std::move(range));
}

std::string export_range_json(const domain::PlayerRange& range) {
  return json::to_text(range);
}

}  // namespace veltraxin::commands
