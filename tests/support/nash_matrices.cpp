/*
 * Builds equity matrices for solver tests and makes scratch folders. Sampled matrices are built
 * once per sample count and cached for the life of the process.
 */
#include "support/nash_matrices.h"

#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/worker_threads.h"

namespace veltraxin::testing {

nash::EquityMatrix flat_equity_matrix() {
  return nash::EquityMatrix(std::vector<float>(nash::kMatrixValueCount, 0.5f));
}

const nash::EquityMatrix& sampled_equity_matrix(std::uint32_t samples) {
  static std::mutex mutex;
  static std::map<std::uint32_t, std::unique_ptr<nash::EquityMatrix>> built;
  std::lock_guard<std::mutex> guard(mutex);
  // The lock stays held during the build, so concurrent callers asking for the same count wait for
  // it instead of building a second copy. Map nodes never move, so the returned reference stays
  // valid.
  auto& slot = built[samples];
  if (!slot) {
    std::atomic<std::uint32_t> last_percent{UINT32_MAX};
    // With a null event sink, the build reports nothing.
    const AppHandle silent(nullptr, std::make_shared<WorkerThreads>());
    slot = std::make_unique<nash::EquityMatrix>(nash::build_preflop_equity_matrix(
        nash::MatrixSettings{samples, nash::kMatrixSeed}, last_percent, silent));
  }
  return *slot;
}

TemporaryFolder::TemporaryFolder() {
  static std::atomic<int> counter{0};
  // The process id and the counter keep names apart across test processes and across folders in
  // one process.
  path_ = std::filesystem::temp_directory_path() /
          ("veltraxin-nash-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Clears anything left under this name by an earlier process that had the same id.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace veltraxin::testing
