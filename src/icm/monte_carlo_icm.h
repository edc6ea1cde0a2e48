#pragma once
// ICM equities estimated by sampling finishing orders: each sample hands out
// the paid places from first down, each to a player drawn among those still
// unplaced with probability proportional to chips (the Malmuth-Harville rule).
//
// Results repeat exactly for the same stacks, payouts, sample count and seed,
// whatever the number of threads: samples run in fixed-size chunks, each chunk
// with its own generator derived from the seed, and the chunks' totals are
// added in chunk order.
//
// Unlike the exact method, players without chips are never drawn: once only
// empty stacks remain the rest of the places go to nobody.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/result.h"
#include "icm/icm_input.h"

namespace veltraxin::icm {

// Samples per chunk: the unit of parallel work and of generator seeding.
inline constexpr std::uint32_t kSamplesPerChunk = 1'024;

// Equities of every player (entry i belongs to stack i); without a seed the
// default seed. No stacks give no equities; no payouts or no samples give
// zeros. Refuses what check_icm_input refuses.
Result<std::vector<double>> icm_equities_monte_carlo(std::span<const std::uint64_t> stacks,
                                                     std::span<const double> payouts,
                                                     std::uint32_t samples,
                                                     std::optional<std::uint64_t> seed = {});

// The same into `equities`, one entry per stack.
Status icm_equities_monte_carlo_into(std::span<const std::uint64_t> stacks,
                                     std::span<const double> payouts, std::uint32_t samples,
                                     std::optional<std::uint64_t> seed, std::span<double> equities);

}  // namespace veltraxin::icm
