/*
 * Writes the solves table: one insert when a run starts and updates as it progresses, each built
 * from a SolveRowProgress, which the state-based overloads derive from a solver state before
 * delegating. Counts pass through sql_count, so an out-of-range value fails before any statement
 * is prepared. The completion stamp is decided from the progress flags when the values are bound.
 */
#include "persistence/solve_store.h"

#include "persistence/row_queries.h"
#include "persistence/statement.h"
#include "persistence/stored_timestamp.h"

namespace veltraxin::persistence {

namespace {

// Any one flag is enough. Iteration 200 of a 200 cap counts as finished without convergence, and a
// cap of 0 makes every run finished.
bool run_finished(const SolveRowProgress& progress) {
  return progress.converged || progress.cancelled ||
         progress.iteration >= progress.max_iterations || progress.has_error;
}

// The stamp is taken from the clock each time this is called, so two calls in one row can differ
// slightly.
SqlValue now_text() {
  return sql_text(format_stored_timestamp(now_utc()));
}

}  // namespace

Status insert_solve_row(Database& database, std::string_view solve_id, std::string_view study_id,
                        const SolveRowProgress& progress, const std::string& config_json) {
  // These conversions fail for counts above the int64 maximum, and the error returns before
  // run_write is reached.
  VX_TRY(SqlValue iterations, sql_count(progress.iteration));
  VX_TRY(SqlValue total, sql_count(progress.max_iterations));
  VX_TRY(SqlValue elapsed, sql_count(progress.elapsed_ms));
  return without_count(
      run_write(database,
                "INSERT OR REPLACE INTO solves (id, study_id, started_at, completed_at, "
                "iterations_completed, total_iterations, exploitability, elapsed_ms, state_json, "
                "config_json) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                [&] {
                  // The stamps are read inside the value builder, so they mark the moment the
                  // values are bound rather than when the progress was captured.
                  SqlValue started_at = now_text();
                  SqlValue completed_at = progress.has_error ? now_text() : SqlValue(SqlNull{});
                  // Bound in place: a runout tree's text runs to tens of
                  // megabytes and outlives the write.
                  SqlValue config = SqlSharedText(SqlSharedText(), &config_json);
                  return std::vector<SqlValue>{sql_text(std::string(solve_id)),
                                               sql_text(std::string(study_id)),
                                               started_at,
                                               completed_at,
                                               iterations,
                                               total,
                                               sql_optional_real(progress.exploitability),
                                               elapsed,
                                               sql_text(progress.state_json),
                                               std::move(config)};
                }));
}

Status update_solve_row_progress(Database& database, std::string_view solve_id,
                                 const SolveRowProgress& progress) {
  // Declared before the counts and the write, so its scope covers the whole statement.
  ResultSaveWait save_wait;
  VX_TRY(SqlValue iterations, sql_count(progress.iteration));
  VX_TRY(SqlValue elapsed, sql_count(progress.elapsed_ms));
  return without_count(run_write(
      database,
      "UPDATE solves SET iterations_completed = ?2, exploitability = ?3, elapsed_ms = ?4, "
      "state_json = ?5, completed_at = ?6 WHERE id = ?1",
      [&] {
        // An unfinished run binds NULL, which clears a stamp an earlier update may have set.
        SqlValue completed_at = run_finished(progress) ? now_text() : SqlValue(SqlNull{});
        return std::vector<SqlValue>{sql_text(std::string(solve_id)),
                                     iterations,
                                     sql_optional_real(progress.exploitability),
                                     elapsed,
                                     sql_text(progress.state_json),
                                     completed_at};
      }));
}

// Only whether an error exists is kept, not its text. The state's JSON is written here once and
// reused by both the insert and the update paths.
SolveRowProgress solve_row_progress(const solver::SolveState& state) {
  SolveRowProgress progress;
  progress.iteration = state.iteration;
  progress.max_iterations = state.max_iterations;
  progress.exploitability = state.exploitability;
  progress.elapsed_ms = state.elapsed_ms;
  progress.converged = state.converged;
  progress.cancelled = state.cancelled;
  progress.has_error = state.error.has_value();
  progress.state_json = solver::write_solve_state_json(state);
  return progress;
}

// The config is written to JSON as a temporary that lives until this call returns, which covers
// the in-place bind in the overload above.
Status insert_solve_row(Database& database, std::string_view solve_id, std::string_view study_id,
                        const solver::SolveState& state, const solver::SolveConfig& config) {
  return insert_solve_row(database, solve_id, study_id, solve_row_progress(state),
                          solver::write_solve_config_json(config));
}

Status update_solve_row_progress(Database& database, std::string_view solve_id,
                                 const solver::SolveState& state) {
  return update_solve_row_progress(database, solve_id, solve_row_progress(state));
}

}  // namespace veltraxin::persistence
