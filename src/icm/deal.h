#pragma once
// Deal proposals: splitting the prizes still to be paid among the players
// left, by ICM, by chip count (the chip chop) and by a blend of the two.

#include <cstdint>
#include <vector>

#include "core/result.h"
#include "json/record.h"

namespace veltraxin::icm {

struct DealInput {
  std::vector<std::uint64_t> stacks;
  std::vector<double> payouts;  // prizes still to be paid, first place first
  double blend_alpha = 0.0;     // weight of ICM in the blend

  bool operator==(const DealInput&) const = default;
};

struct DealResult {
  std::vector<double> icm;
  std::vector<double> chip_chop;
  std::vector<double> blend;
  double total_pool = 0.0;
  double blend_alpha = 0.0;  // the weight used, clamped to 0..1

  bool operator==(const DealResult&) const = default;
};

// Fails with "deal needs at least one player", "total chips is zero", or the
// ICM engine's refusal of the table.
Result<DealResult> compute_deal(const DealInput& input);

}  // namespace veltraxin::icm

template <>
struct veltraxin::json::RecordForm<veltraxin::icm::DealInput> {
  using M = icm::DealInput;
  static constexpr std::string_view name = "DealInput";
  static constexpr auto fields = std::make_tuple(json::required("stacks", &M::stacks),
                                                 json::required("payouts", &M::payouts),
                                                 json::defaulted("blend_alpha", &M::blend_alpha));
};

template <>
struct veltraxin::json::RecordForm<veltraxin::icm::DealResult> {
  using M = icm::DealResult;
  static constexpr std::string_view name = "DealResult";
  static constexpr auto fields = std::make_tuple(
      json::required("icm", &M::icm), json::required("chip_chop", &M::chip_chop),
      json::required("blend", &M::blend), json::required("total_pool", &M::total_pool),
      json::required("blend_alpha", &M::blend_alpha));
};
