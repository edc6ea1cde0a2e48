#include "domain/combo.h"

namespace veltraxin::domain {

Combo make_combo(Card a, Card b) {
  if (card_index(a) <= card_index(b)) return Combo{a, b};
  return Combo{b, a};
}

std::string format_card_pair_label(const Combo& combo) {
  return format_card(combo.first) + format_card(combo.second);
}

std::optional<Combo> parse_combo_key(std::string_view text) {
  if (text.size() != 4) return std::nullopt;
  // A multi-byte character straddling the split leaves a half that is no
  // card, so such a text is refused.
  auto first = parse_card(text.substr(0, 2));
  auto second = parse_card(text.substr(2, 2));
  if (!first || !second) return std::nullopt;
  return make_combo(*first, *second);
}

}  // namespace veltraxin::domain
