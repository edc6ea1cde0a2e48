/*
 * Produces the equity matrix once per SharedEquityMatrix and then serves it read-only. get checks
 * an atomic pointer first and takes the mutex only when the pointer is null. Under the lock,
 * load_or_build reads the cache or builds the matrix and saves it.
 */
#include "nash/shared_equity_matrix.h"

#include <cstdint>

#include "core/log.h"
#include "nash/matrix_cache.h"

namespace veltraxin::nash {
namespace {
constexpr std::string_view kTarget = "veltraxin_lib::nash::equity";
}  // namespace

SharedEquityMatrix::SharedEquityMatrix(MatrixSettings settings, CacheFolderFinder find_folder)
    : settings_(settings), find_folder_(std::move(find_folder)) {}

const EquityMatrix& SharedEquityMatrix::get(const AppHandle& app) {
  // The acquire load pairs with the release store below, so a reader that sees the pointer also
  // sees the finished matrix.
  if (const EquityMatrix* matrix = ready_.load(std::memory_order_acquire)) return *matrix;
  std::lock_guard<std::mutex> guard(mutex_);
  // Checked again under the lock: another caller may have produced the matrix while this one
  // waited.
  if (!matrix_) {
    matrix_ = std::make_unique<const EquityMatrix>(load_or_build(app));
    ready_.store(matrix_.get(), std::memory_order_release);
  }
  return *matrix_;
}

EquityMatrix SharedEquityMatrix::load_or_build(const AppHandle& app) const {
  std::atomic<std::uint32_t> last_percent{UINT32_MAX};
  auto folder = find_folder_();
  if (!folder) {
    VX_WARN(kTarget, "No equity cache folder ({}); building the matrix for this run only",
            folder.error().message);
    return build_preflop_equity_matrix(settings_, last_percent, app);
  }
  // A failed or absent cache load falls through to a build.
  if (auto cached = load_equity_matrix_cache(*folder, settings_)) {
    VX_DEBUG(kTarget, "Loaded the preflop equity matrix from {}", folder->string());
    return std::move(*cached);
  }
  VX_INFO(kTarget, "Building the preflop equity matrix ({} samples per class pair)",
          settings_.samples);
  EquityMatrix built = build_preflop_equity_matrix(settings_, last_percent, app);
  // A failed save is only logged, and the built matrix is still returned.
  if (auto saved = save_equity_matrix_cache(*folder, built, settings_); !saved) {
    VX_WARN(kTarget, "Could not save the preflop equity matrix: {}", saved.error().message);
  }
  return built;
}

}  // namespace veltraxin::nash
