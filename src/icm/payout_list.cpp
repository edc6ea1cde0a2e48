/*
 * Rescales a structure's payout fractions to a sum of 1 and tells whether a prize list ever rises
 * from one place to the next.
 */
#include "icm/payout_list.h"

#include <cmath>
#include <limits>

namespace veltraxin::icm {

void normalise_payout_percentages(std::vector<double>& payouts_pct) {
  if (payouts_pct.empty()) return;
  double sum = -0.0;
  for (double fraction : payouts_pct) sum += fraction;
  // A zero sum would divide by zero, so such a list is kept; e.g. 0.5, 0.3, 0.19 sum to 0.99 and
  // are scaled by about 1.0101.
  if (sum == 0.0 || std::abs(sum - 1.0) < std::numeric_limits<double>::epsilon()) return;
  const double scale = 1.0 / sum;
  for (double& fraction : payouts_pct) fraction *= scale;
}

bool payouts_out_of_order(std::span<const double> payouts) {
  for (std::size_t place = 0; place + 1 < payouts.size(); ++place) {
    if (!(payouts[place] >= payouts[place + 1])) return true;
  }
  return false;
}

}  // namespace veltraxin::icm
