/*
 * Checks the ICM context and prices the two seats in a hand. seat_pair_icm_equities repeats the
 * index check itself, copies the table's stacks, and overwrites the two seats with chips converted
 * from big blinds. It then hands the whole table to the ICM engine and returns the two seats'
 * entries.
 */
#include "nash/nash_icm.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "icm/icm_equities.h"

namespace veltraxin::nash {
namespace {

// round(max(x, 0)) as chips: half away from zero, NaN as 0, anything beyond
// the 64-bit range as its maximum.
std::uint64_t chips_of(double stack_bb, double chips_per_bb) {
  const double chips = stack_bb * chips_per_bb;
  // Written as !(chips > 0) so that NaN, zero and negative products all give 0.
  if (!(chips > 0.0)) return 0;
  const double rounded = std::round(chips);
  // This constant is 2^64 as a double; converting anything that large to uint64_t is undefined, so
  // the result saturates instead.
  if (rounded >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rounded);
}

}  // namespace

Status check_nash_icm_context(const NashIcmContext& context) {
  const std::size_t players = context.stacks.size();
  if (context.sb_index >= players) {
    return make_error(
        fmt::format("icm.sb_index {} out of range (stacks.len() = {})", context.sb_index, players));
  }
  if (context.bb_index >= players) {
    return make_error(
        fmt::format("icm.bb_index {} out of range (stacks.len() = {})", context.bb_index, players));
  }
  // One seat cannot be both blinds.
  if (context.sb_index == context.bb_index) {
    return make_error("icm.sb_index and icm.bb_index must differ");
  }
  return {};
}

Result<SeatEquities> seat_pair_icm_equities(const NashIcmContext& context, double sb_stack_bb,
                                            double bb_stack_bb) {
  VX_CHECK(check_nash_icm_context(context));
  // Works on a copy, so the caller's context keeps its stacks.
  std::vector<std::uint64_t> stacks = context.stacks;
  stacks[context.sb_index] = chips_of(sb_stack_bb, context.chips_per_bb);
  stacks[context.bb_index] = chips_of(bb_stack_bb, context.chips_per_bb);
  VX_TRY(auto equities, icm::icm_equities(stacks, context.payouts));
  return SeatEquities{equities[context.sb_index], equities[context.bb_index]};
}

}  // namespace veltraxin::nash
