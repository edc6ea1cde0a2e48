#include "commands/range.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "domain/card.h"
#include "domain/combo.h"
#include "domain/hand_class.h"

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
    class_weights.insert_or_assign(label, std::clamp(weight, 0.0, 1.0));
  }
  const std::vector<domain::Card> cards = domain::parse_card_list(available_cards);
  RangeResult result;
  for (std::size_t a = 0; a < cards.size(); ++a) {
    for (std::size_t b = a + 1; b < cards.size(); ++b) {
      if (cards[a] == cards[b]) continue;  // a card listed twice pairs with nothing new
      const auto weight = class_weights.find(domain::class_label_of(cards[a], cards[b]));
      if (weight == class_weights.end() || !(weight->second > 0.0)) continue;
      const domain::Combo combo = domain::make_combo(cards[a], cards[b]);
      result.range.combos.insert_or_assign(domain::format_card_pair_label(combo), weight->second);
    }
  }
  result.combo_count = static_cast<std::uint64_t>(result.range.combos.size());
  return result;
}

domain::PlayerRange update_combo_weight(domain::PlayerRange range, const std::string& combo_key,
                                        double weight) {
  const std::optional<domain::Combo> combo = parse_real_combo(combo_key);
  if (!combo) return range;
  const std::string key = domain::format_card_pair_label(*combo);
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
    if (!combo) return true;
    const std::uint64_t combo_mask =
        domain::card_bit(combo->first) | domain::card_bit(combo->second);
    return (combo_mask & board_mask) != 0;
  });
  return range;
}

}  // namespace veltraxin::commands

namespace veltraxin::commands {

std::string export_range_json(const domain::PlayerRange& range) {
  return json::to_text(range);
}

}  // namespace veltraxin::commands
