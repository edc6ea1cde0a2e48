#pragma once
// Monte-Carlo equity of the hero's two cards against villain ranges given as
// hand-class weights, on a board of zero to five cards. Villain hands are
// drawn from the weighted ranges, the board is completed at random, and the
// showdowns are counted; a seed chosen by the caller makes a run repeatable.
//
// What a reader must not get wrong: a range's classes are expanded in the
// byte order of their labels (the map is sorted), so the same seed gives the
// same answer whatever key order the page's JSON had. Both samplers run on
// the calling thread with the project's one seeded generator (its unbiased
// bounded draw deals the board); nothing in the sampling loops allocates.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/record.h"

namespace veltraxin::villains {

// Hand-class label ("AKs", "QQ") to weight. Labels that are no class are
// ignored, as are weights of 0 or below.
using ClassWeights = std::map<std::string, double>;

// One villain combo: its two cards as a card-index mask, and its class weight.
struct RangeCombo {
  std::uint64_t mask = 0;
  double weight = 0.0;
};

// A range's live combos in pick order, with the running sums of their weights
// (prefix[i] = weight[0] + ... + weight[i], added in that order) and the
// pick guide over them (build_pick_guide).
struct ComboList {
  std::vector<RangeCombo> combos;
  std::vector<double> prefix;
  double total = 0.0;
  std::vector<std::uint32_t> guide;
};

// The combos of `weights` that use no card of `dead`: classes in label order,
// within a class pairs as (c,d) (c,h) (c,s) (d,h) (d,s) (h,s), suited c..s,
// offsuit higher card's suit outer and lower card's suit inner.
ComboList build_combo_list(const ClassWeights& weights, std::uint64_t dead);

// The weighted pick for u in [0, 1): the first combo whose running sum
// reaches u x total, or the last when rounding leaves every sum short.
// The plain walk and the guided search over the prefix sums pick the same.
std::size_t pick_combo_linear(std::span<const RangeCombo> combos, double total, double u);
std::size_t pick_combo_guided(std::span<const double> prefix, std::span<const std::uint32_t> guide,
                              double total, double u);

// Where the guided search starts, for each of prefix.size() equal slices of
// u: an index at or before the pick of every u in the slice. A search then
// walks about one entry on average, whatever the weights (a long walk needs
// many sums inside one slice, which only a rarely drawn slice can hold).
std::vector<std::uint32_t> build_pick_guide(std::span<const double> prefix, double total);

struct EquityVsRangeResult {
  double equity = 0.0;
  double win_rate = 0.0;
  double tie_rate = 0.0;
  double lose_rate = 0.0;
  std::uint32_t iterations_run = 0;
  std::uint32_t combos_in_range = 0;

  bool operator==(const EquityVsRangeResult&) const = default;
};

struct MultiwayEquityResult {
  std::vector<double> equities;  // the hero first, then each villain in argument order
  std::uint32_t iterations_run = 0;
  std::uint32_t valid_samples = 0;

  bool operator==(const MultiwayEquityResult&) const = default;
};

// Heads-up against one range. A range fully blocked by the hero's cards and
// the board answers all zeros rather than failing.
Result<EquityVsRangeResult> compute_equity_vs_range(std::span<const std::string> hero_cards,
                                                    std::span<const std::string> board,
                                                    const ClassWeights& villain_range,
                                                    std::uint32_t iterations, std::uint64_t seed);

// Against every range at once; a tie splits the pot evenly among the winners.
Result<MultiwayEquityResult> compute_multiway_equity(std::span<const std::string> hero_cards,
                                                     std::span<const std::string> board,
                                                     std::span<const ClassWeights> villain_ranges,
                                                     std::uint32_t iterations, std::uint64_t seed);

}  // namespace veltraxin::villains

template <>
struct veltraxin::json::RecordForm<veltraxin::villains::EquityVsRangeResult> {
  using R = villains::EquityVsRangeResult;
  static constexpr std::string_view name = "EquityVsRangeResult";
  static constexpr auto fields = std::make_tuple(
      json::required("equity", &R::equity), json::required("win_rate", &R::win_rate),
      json::required("tie_rate", &R::tie_rate), json::required("lose_rate", &R::lose_rate),
      json::required("iterations_run", &R::iterations_run),
      json::required("combos_in_range", &R::combos_in_range));
};

template <>
struct veltraxin::json::RecordForm<veltraxin::villains::MultiwayEquityResult> {
  using R = villains::MultiwayEquityResult;
  static constexpr std::string_view name = "MultiwayEquityResult";
  static constexpr auto fields = std::make_tuple(
      json::required("equities", &R::equities),
      json::required("iterations_run", &R::iterations_run),
      json::required("valid_samples", &R::valid_samples));
};
