/*
 * Finds the cache folder for preflop equity data, keeps one equity matrix for the whole process,
 * and hands it to the nash solvers. Each solve checks its config and works out the outcome table
 * before it asks the matrix for its data.
 */
#include "commands/nash.h"

#include <system_error>

#include "persistence/db.h"

namespace veltraxin::commands {

Result<std::filesystem::path> nash_cache_dir() {
  VX_TRY(auto data_folder, persistence::resolve_data_folder());
  std::filesystem::path folder = data_folder / "nash";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // An existing folder is no error; only a real failure of create_directories sets the code.
  if (error) return make_error(error.message());
  return folder;
}

nash::SharedEquityMatrix& process_equity_matrix() {
  // A function-local static is built once, on first call, with thread-safe initialisation. It
  // receives the resolver function itself, not its result.
  static nash::SharedEquityMatrix matrix(nash::MatrixSettings{}, nash_cache_dir);
  return matrix;
}

Result<nash::PushFoldResult> solve_push_fold(const nash::PushFoldConfig& config,
                                             const AppHandle& app,
                                             nash::SharedEquityMatrix& matrix) {
  VX_CHECK(nash::check_push_fold_config(config));
  VX_TRY(const auto outcomes, nash::push_fold_outcomes(config));
  return nash::solve_push_fold_equilibrium(outcomes, matrix.get(app));
}

Result<nash::ReshoveResult> solve_reshove(const nash::ReshoveConfig& config, const AppHandle& app,
                                          nash::SharedEquityMatrix& matrix) {
  VX_CHECK(nash::check_reshove_config(config));
  VX_TRY(const auto outcomes, nash::reshove_outcomes(config));
  return nash::solve_reshove_equilibrium(config, outcomes, matrix.get(app));
}

std::vector<double> nash_top_fraction_range(double frac, const AppHandle& app,
                                            nash::SharedEquityMatrix& matrix) {
  return nash::nash_top_fraction_range(frac, matrix.get(app));
}

}  // namespace veltraxin::commands
