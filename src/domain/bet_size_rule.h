#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "json/record.h"

namespace veltraxin::domain {

// The bet sizes, all-in permission and raise cap a betting tree is built
// from. The builder reads the first three; `min_raise_fraction` is carried
// unchanged for the page.
struct BetSizeRule {
  std::vector<double> pot_fractions;  // offered in this order
  bool allow_all_in = false;
  std::uint8_t max_raises = 0;  // 0 allows no bet at all
  std::optional<double> min_raise_fraction;

  bool operator==(const BetSizeRule&) const = default;
};

// The rule the tree commands use when the page sends none: a third, half,
// three quarters and a full pot, all-in allowed, three raises.
inline BetSizeRule default_bet_size_rule() {
  return BetSizeRule{{0.33, 0.5, 0.75, 1.0}, /*allow_all_in=*/true, /*max_raises=*/3, 2.0};
}

}  // namespace veltraxin::domain

namespace veltraxin::json {

template <>
struct RecordForm<domain::BetSizeRule> {
  static constexpr std::string_view name = "BetSizeRule";
  static constexpr auto fields =
      std::make_tuple(required("pot_fractions", &domain::BetSizeRule::pot_fractions),
                      required("allow_all_in", &domain::BetSizeRule::allow_all_in),
                      required("max_raises", &domain::BetSizeRule::max_raises),
                      optional("min_raise_fraction", &domain::BetSizeRule::min_raise_fraction));
};

}  // namespace veltraxin::json
