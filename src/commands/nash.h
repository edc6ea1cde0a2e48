#pragma once
// Command bodies of the preflop Nash family: push/fold and reshove equilibria
// and top-fraction ranges, all over the process-wide preflop equity matrix.
// A body checks its input first and touches the matrix only once the input
// has passed, so a refused call never pays for a build.

#include <filesystem>
#include <vector>

#include "core/events.h"
#include "core/result.h"
#include "nash/push_fold.h"
#include "nash/reshove.h"
#include "nash/shared_equity_matrix.h"

namespace veltraxin::commands {

// "<data folder>/nash", created with its parents; "Could not find APPDATA
// directory" when no data folder resolves, the system's text when the folder
// cannot be created.
Result<std::filesystem::path> nash_cache_dir();

// The process's matrix: 8,000 samples per pair, the default seed, cached in
// nash_cache_dir().
nash::SharedEquityMatrix& process_equity_matrix();

Result<nash::PushFoldResult> solve_push_fold(const nash::PushFoldConfig& config,
                                             const AppHandle& app,
                                             nash::SharedEquityMatrix& matrix);

Result<nash::ReshoveResult> solve_reshove(const nash::ReshoveConfig& config, const AppHandle& app,
                                          nash::SharedEquityMatrix& matrix);

std::vector<double> nash_top_fraction_range(double frac, const AppHandle& app,
                                            nash::SharedEquityMatrix& matrix);

}  // namespace veltraxin::commands
