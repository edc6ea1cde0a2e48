/*
 * Refuses an ICM table before any pricing work, checking the player count, the 64-bit chip total
 * and each payout's finiteness in that order, and returns the first refusal it meets.
 */
#include "icm/icm_input.h"

#include <cmath>
#include <limits>
#include <string>

namespace veltraxin::icm {

Status check_icm_input(std::span<const std::uint64_t> stacks, std::span<const double> payouts) {
  if (stacks.size() > kMaxPlayers) {
    return make_error("ICM supports at most " + std::to_string(kMaxPlayers) + " players, got " +
                      std::to_string(stacks.size()));
  }
  std::uint64_t total = 0;
  for (std::uint64_t stack : stacks) {
    // Tests the room left before adding, so the check itself cannot wrap: with total = max - 5, a
    // stack of 6 is refused.
    if (stack > std::numeric_limits<std::uint64_t>::max() - total) {
      return make_error(std::string(kChipTotalOverflowText));
    }
    total += stack;
  }
  for (std::size_t place = 0; place < payouts.size(); ++place) {
    if (!std::isfinite(payouts[place])) {
      return make_error("ICM payout for place " + std::to_string(place + 1) +
                        " is not a finite number");
    }
  }
  return {};
}

}  // namespace veltraxin::icm
