#pragma once
// The process-wide equity matrix: absent until a solver first needs it, then
// loaded from the cache file or built (emitting progress) and saved, and kept
// read-only for the rest of the process.
//
// Lock order: `mutex_` is held for the whole load or build, so concurrent
// first callers wait for the one production and then read the same matrix;
// it is a leaf (nothing else is locked while it is held). Once `ready_` is
// set the matrix is never written again and readers take no lock.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "core/events.h"
#include "core/result.h"
#include "nash/equity_matrix.h"

namespace veltraxin::nash {

// Finds (and creates) the cache folder, or says why there is none.
using CacheFolderFinder = std::function<Result<std::filesystem::path>()>;

class SharedEquityMatrix {
 public:
  SharedEquityMatrix(MatrixSettings settings, CacheFolderFinder find_folder);
  SharedEquityMatrix(const SharedEquityMatrix&) = delete;
  SharedEquityMatrix& operator=(const SharedEquityMatrix&) = delete;

  // The matrix, producing it on first use (load_or_build_equity_matrix):
  // a valid cache file is used without progress events; otherwise the matrix
  // is built with progress to `app` and saved. Without a cache folder it is
  // built and kept in memory only. Save and emit failures are only logged.
  const EquityMatrix& get(const AppHandle& app);

  const MatrixSettings& settings() const { return settings_; }

 private:
  EquityMatrix load_or_build(const AppHandle& app) const;

  const MatrixSettings settings_;
  const CacheFolderFinder find_folder_;
  std::mutex mutex_;                        // guards matrix_ while it is produced
  std::unique_ptr<const EquityMatrix> matrix_;
  std::atomic<const EquityMatrix*> ready_{nullptr};
};

}  // namespace veltraxin::nash
