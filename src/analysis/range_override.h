#pragma once
// A range override: for one decision of one imported hand, the villain range
// the analysis uses instead of the request's default range.

#include <cstdint>
#include <optional>
#include <string>

#include "core/clock.h"
#include "domain/range.h"
#include "json/record.h"

namespace veltraxin::analysis {

struct RangeOverride {
  std::string imported_hand_id;
  std::uint64_t decision_index = 0;
  std::optional<std::string> villain_position;  // as the page sent it, unchecked
  domain::PlayerRange range;
  Timestamp updated_at{};

  bool operator==(const RangeOverride&) const = default;
};

}  // namespace veltraxin::analysis

template <>
struct veltraxin::json::RecordForm<veltraxin::analysis::RangeOverride> {
  using R = analysis::RangeOverride;
  static constexpr std::string_view name = "RangeOverride";
  static constexpr auto fields = std::make_tuple(
      required("imported_hand_id", &R::imported_hand_id),
      required("decision_index", &R::decision_index),
      optional("villain_position", &R::villain_position), required("range", &R::range),
      required("updated_at", &R::updated_at));
};
