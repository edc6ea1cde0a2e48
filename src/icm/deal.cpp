/*
 * Splits the prize pool three ways: the ICM engine's equities, a chip chop paying each player the
 * pool times their chip share, and a per-player blend of the two weighted by the clamped alpha.
 */
#include "icm/deal.h"

#include "icm/decision_verdict.h"
#include "icm/icm_equities.h"

namespace veltraxin::icm {

Result<DealResult> compute_deal(const DealInput& input) {
  const auto& stacks = input.stacks;
  if (stacks.empty()) return make_error("deal needs at least one player");
  // Counted wider than a stack: the chip chop needs only the total's ratio to
  // each stack, whatever the table's size.
  unsigned __int128 total_chips = 0;
  for (std::uint64_t stack : stacks) total_chips += stack;
  if (total_chips == 0) return make_error("total chips is zero");
  double pool = 0.0;
  // Every payout counts toward the pool, and the chip chop hands out the whole pool.
  for (double payout : input.payouts) pool += payout;

  DealResult result;
  VX_TRY(result.icm, icm_equities(stacks, input.payouts));
  const auto total = static_cast<double>(total_chips);
  const double alpha = clamp_unit(input.blend_alpha);
  result.chip_chop.reserve(stacks.size());
  result.blend.reserve(stacks.size());
  for (std::size_t i = 0; i < stacks.size(); ++i) {
    const double chop = static_cast<double>(stacks[i]) / total * pool;
    result.chip_chop.push_back(chop);
    // Alpha 0 gives the chop and 1 gives the ICM figure; chop 300, ICM 260 and alpha 0.25 give 225
    // + 65 = 290.
    result.blend.push_back(chop * (1.0 - alpha) + result.icm[i] * alpha);
  }
  result.total_pool = pool;
  result.blend_alpha = alpha;
  return result;
}

}  // namespace veltraxin::icm
