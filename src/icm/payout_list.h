#pragma once
// Small operations on lists of prizes per place (first place first).

#include <span>
#include <vector>

namespace veltraxin::icm {

// Rescales one structure's payout fractions to a sum of 1. An empty list, a
// list summing to 0 and a list already summing to 1 (within one machine
// epsilon) are left as they are.
void normalise_payout_percentages(std::vector<double>& payouts_pct);

// True when the list rises somewhere: some place pays more than the place
// above it, or a neighbouring pair cannot be compared (NaN). Equal
// neighbours are fine.
bool payouts_out_of_order(std::span<const double> payouts);

}  // namespace veltraxin::icm
