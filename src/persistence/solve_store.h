#pragma once
// The `solves` table: one row per solve run, written when the run starts and
// updated as it progresses and ends. Nothing reads it back; it is the record
// of the runs. Its `study_id` has no foreign key, so a run outlives its study.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "persistence/db.h"
#include "solver/solve_config.h"
#include "solver/solve_state.h"

namespace veltraxin::persistence {

// What a solves row keeps of a solve's progress record, with the record
// already written as JSON text (the empty text when its writer failed).
struct SolveRowProgress {
  std::uint64_t iteration = 0;
  std::uint64_t max_iterations = 0;
  std::optional<double> exploitability;
  std::uint64_t elapsed_ms = 0;
  bool converged = false;
  bool cancelled = false;
  bool has_error = false;
  std::string state_json;
};

// Inserts the row of a starting run, replacing any row with the same id.
// `completed_at` is stamped only when the state already carries an error.
// It waits for another process's lock as interactive work does, unless the
// caller saves a result (ResultSaveWait).
Status insert_solve_row(Database& database, std::string_view solve_id, std::string_view study_id,
                        const SolveRowProgress& progress, const std::string& config_json);

// Updates the counters, state and completion stamp of a run. The stamp is set
// when the run is converged, cancelled, at its iteration cap or in error, and
// cleared otherwise (a paused run is not finished). An unknown id is no error.
// A result save: it waits for another process's lock up to the result-save
// wait.
Status update_solve_row_progress(Database& database, std::string_view solve_id,
                                 const SolveRowProgress& progress);

// What a solves row keeps of a solve state, the state written as JSON.
SolveRowProgress solve_row_progress(const solver::SolveState& state);

// The row of a solve that starts with `state` and `config`.
Status insert_solve_row(Database& database, std::string_view solve_id, std::string_view study_id,
                        const solver::SolveState& state, const solver::SolveConfig& config);

Status update_solve_row_progress(Database& database, std::string_view solve_id,
                                 const solver::SolveState& state);

}  // namespace veltraxin::persistence
