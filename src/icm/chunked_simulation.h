#pragma once
// Runs a simulation's iterations in chunks of fixed size on the thread pool.
// Chunk c draws from its own generator, seeded with chunk_seed(seed, c), and
// the chunks' totals are added in chunk order: the figure depends on the seed
// and the iteration count only, never on how many threads ran the chunks.

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "icm/seeded_draw.h"

namespace veltraxin::icm {

// `run_chunk(generator, iterations)` runs that many iterations and returns the
// sum of their outcomes; the result is the sum over all chunks.
template <class RunChunk>
double sum_over_chunks(std::uint32_t iterations, std::uint32_t per_chunk, std::uint64_t seed,
                       const RunChunk& run_chunk) {
  const auto chunks =
      static_cast<std::uint32_t>((std::uint64_t{iterations} + per_chunk - 1) / per_chunk);
  std::vector<double> totals(chunks, 0.0);
  tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, chunks, 1),
                    [&](const tbb::blocked_range<std::uint32_t>& range) {
                      for (std::uint32_t chunk = range.begin(); chunk != range.end(); ++chunk) {
                        std::mt19937_64 generator(chunk_seed(seed, chunk));
                        const std::uint32_t first = chunk * per_chunk;
                        const std::uint32_t count = std::min(per_chunk, iterations - first);
                        totals[chunk] = run_chunk(generator, count);
                      }
                    });
  double sum = 0.0;
  for (double total : totals) sum += total;
  return sum;
}

}  // namespace veltraxin::icm
