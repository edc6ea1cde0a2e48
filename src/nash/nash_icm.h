#pragma once
// The optional tournament setting of the push/fold and reshove solvers: the
// whole table's stacks and prizes, the two seats in the hand and the size of a
// big blind in chips. With it, each of a solve's four outcomes (fold, steal,
// win, lose) is priced by ICM instead of in big blinds.

#include <cstdint>
#include <vector>

#include "core/result.h"
#include "json/record.h"

namespace veltraxin::nash {

struct NashIcmContext {
  std::vector<std::uint64_t> stacks;  // chips of every player at the table
  std::vector<double> payouts;        // prize of each finishing place
  std::uint64_t sb_index = 0;         // the small blind's (the opener's) seat in stacks
  std::uint64_t bb_index = 0;         // the big blind's seat in stacks
  double chips_per_bb = 0.0;

  bool operator==(const NashIcmContext&) const = default;
};

// Both seats must lie inside `stacks` and differ; checked before any work.
Status check_nash_icm_context(const NashIcmContext& context);

// ICM equities of the two seats after a hand ends with the given stacks (in
// big blinds). The other players keep their chips.
struct SeatEquities {
  double sb = 0.0;
  double bb = 0.0;
};

// Sets the small blind's seat to round(max(sb_stack_bb × chips_per_bb, 0))
// chips (half away from zero, saturating at the 64-bit maximum) and then the
// big blind's likewise, and prices the table with the system's ICM entry
// point (exact up to nine players, sampled above). Fails with the ICM
// engine's text on stacks or prizes it refuses.
Result<SeatEquities> seat_pair_icm_equities(const NashIcmContext& context, double sb_stack_bb,
                                            double bb_stack_bb);

}  // namespace veltraxin::nash

template <>
struct veltraxin::json::RecordForm<veltraxin::nash::NashIcmContext> {
  using C = nash::NashIcmContext;
  static constexpr std::string_view name = "NashIcmContext";
  static constexpr auto fields = std::make_tuple(
      json::required("stacks", &C::stacks), json::required("payouts", &C::payouts),
      json::required<json::Usize>("sb_index", &C::sb_index),
      json::required<json::Usize>("bb_index", &C::bb_index),
      json::required("chips_per_bb", &C::chips_per_bb));
};
