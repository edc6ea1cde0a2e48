#pragma once
// How far the page trusts the tournament figures behind a decision, and what
// that costs in certainty: a decision made on an inferred payout list or a
// stale field size can be off by a share of its EV difference.

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "json/record.h"

namespace veltraxin::icm {

enum class ConfidenceLevel : std::uint8_t {
  confirmed = 0,  // read from the lobby
  inferred = 1,   // worked out from hands
  stale = 2,      // carried over from an older observation
};

// The three figures of a decision the page may have had to guess.
struct IcmConfidence {
  ConfidenceLevel payouts_status = ConfidenceLevel::confirmed;
  ConfidenceLevel players_remaining_status = ConfidenceLevel::confirmed;
  ConfidenceLevel avg_stack_status = ConfidenceLevel::confirmed;

  bool operator==(const IcmConfidence&) const = default;
};

// The share of an EV difference a figure of that level could be wrong by.
inline double margin_factor(ConfidenceLevel level) {
  switch (level) {
    case ConfidenceLevel::confirmed:
      return 0.0;
    case ConfidenceLevel::inferred:
      return 0.08;
    case ConfidenceLevel::stale:
      return 0.25;
  }
  return 0.0;
}

// |delta_ev| times the factors of the three figures: reported beside a
// verdict, never used to reach one.
inline double decision_margin(double delta_ev, const IcmConfidence& confidence) {
  return std::abs(delta_ev) * (margin_factor(confidence.payouts_status) +
                               margin_factor(confidence.players_remaining_status) +
                               margin_factor(confidence.avg_stack_status));
}

}  // namespace veltraxin::icm

template <>
struct veltraxin::json::EnumForm<veltraxin::icm::ConfidenceLevel> {
  static constexpr std::array<std::string_view, 3> names{"confirmed", "inferred", "stale"};
};

template <>
struct veltraxin::json::RecordForm<veltraxin::icm::IcmConfidence> {
  using M = icm::IcmConfidence;
  static constexpr std::string_view name = "IcmConfidence";
  static constexpr auto fields =
      std::make_tuple(json::required("payouts_status", &M::payouts_status),
                      json::required("players_remaining_status", &M::players_remaining_status),
                      json::required("avg_stack_status", &M::avg_stack_status));
};
