/*
 * Estimates ICM equities by simulating finishing orders in chunks of kSamplesPerChunk samples,
 * each chunk with its own generator derived from the base seed and the chunk index.
 * icm_equities_monte_carlo_into validates the table, runs one window of chunks at a time in
 * parallel through run_chunk into per-chunk rows, adds the rows in chunk order and divides by the
 * sample count. icm_equities_monte_carlo only allocates the result and delegates.
 */
#include "icm/monte_carlo_icm.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>

#include "icm/chip_lottery.h"
#include "icm/seeded_draw.h"

namespace veltraxin::icm {
namespace {

// Caps the chunks in flight at once, so chunk_totals never holds more than 64 rows of one double
// per player.
constexpr std::size_t kChunksPerWindow = 64;

// Runs samples [first, last) of chunk `chunk`, adding each player's prizes to
// `totals`.
void run_chunk(const ChipLottery& full, std::span<const double> payouts, std::size_t paid_places,
               std::uint64_t seed, std::uint64_t chunk, std::uint32_t samples,
               std::span<double> totals) {
  // The generator depends only on the seed and the chunk index, so a chunk draws the same numbers
  // on whichever thread runs it.
  SeededGenerator generator(chunk_seed(seed, chunk));
  // One working copy per chunk, restored from full at the start of every sample because removing
  // each placed player changes it.
  ChipLottery lottery = full;
  for (std::uint32_t sample = 0; sample < samples; ++sample) {
    lottery.reset_to(full);
    for (std::size_t place = 0; place < paid_places; ++place) {
      const std::uint64_t chips = lottery.remaining_chips();
      // Only empty stacks remain, so the later places go to nobody and their prizes are added to
      // no player.
      if (chips == 0) break;
      const std::size_t winner = lottery.holder_of(draw_below(generator, chips));
      totals[winner] += payouts[place];
      lottery.remove(winner);
    }
  }
}

}  // namespace

Status icm_equities_monte_carlo_into(std::span<const std::uint64_t> stacks,
                                     std::span<const double> payouts, std::uint32_t samples,
                                     std::optional<std::uint64_t> seed,
                                     std::span<double> equities) {
  if (equities.size() != stacks.size()) {
    throw InvariantError("icm_equities_monte_carlo_into needs one equity slot per stack");
  }
  VX_CHECK(check_icm_input(stacks, payouts));
  std::fill(equities.begin(), equities.end(), 0.0);
  const std::size_t players = stacks.size();
  const std::size_t paid_places = std::min(players, payouts.size());
  // Leaves the zeros written above; returning here also keeps the division at the end from
  // dividing by a zero sample count.
  if (paid_places == 0 || samples == 0) return {};

  const std::uint64_t base_seed = seed.value_or(kDefaultSeed);
  // Ceiling division: 50,000 samples give 49 chunks, the last one holding 50,000 - 48 x 1,024 =
  // 848 samples.
  const std::size_t chunks = (samples + kSamplesPerChunk - 1) / kSamplesPerChunk;
  const ChipLottery full(stacks);
  // Chunks run a window at a time, each into its own row of prize totals; the
  // rows are added in chunk order, so the sum never depends on scheduling and
  // the rows' memory stays bounded whatever the sample count.
  const std::size_t window = std::min(chunks, kChunksPerWindow);
  std::vector<double> chunk_totals(window * players, 0.0);
  for (std::size_t window_start = 0; window_start < chunks; window_start += window) {
    const std::size_t window_end = std::min(chunks, window_start + window);
    // The rows are reused from one window to the next, so each window must start from zeros.
    std::fill(chunk_totals.begin(), chunk_totals.end(), 0.0);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(window_start, window_end, 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
          for (std::size_t chunk = range.begin(); chunk != range.end(); ++chunk) {
            const auto first = static_cast<std::uint32_t>(chunk) * kSamplesPerChunk;
            // first is below samples because chunk < chunks, so the subtraction cannot wrap; only
            // the last chunk gets fewer than kSamplesPerChunk samples.
            const std::uint32_t count = std::min(kSamplesPerChunk, samples - first);
            const auto row =
                std::span<double>(chunk_totals).subspan((chunk - window_start) * players, players);
            run_chunk(full, payouts, paid_places, base_seed, chunk, count, row);
          }
        });
    for (std::size_t row = 0; row < window_end - window_start; ++row) {
      for (std::size_t player = 0; player < players; ++player) {
        equities[player] += chunk_totals[row * players + player];
      }
    }
  }
  // Divides by the requested sample count, so samples whose lower places went to nobody still
  // count in the mean.
  for (double& equity : equities) equity /= static_cast<double>(samples);
  return {};
}

Result<std::vector<double>> icm_equities_monte_carlo(std::span<const std::uint64_t> stacks,
                                                     std::span<const double> payouts,
                                                     std::uint32_t samples,
                                                     std::optional<std::uint64_t> seed) {
  std::vector<double> equities(stacks.size(), 0.0);
  VX_CHECK(icm_equities_monte_carlo_into(stacks, payouts, samples, seed, equities));
  return equities;
}

}  // namespace veltraxin::icm
