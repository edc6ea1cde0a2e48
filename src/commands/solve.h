#pragma once
// Starting a solve from the page, and the worker thread that carries it to
// its stored result.
//
// start_solve checks everything the page sent before it touches anything:
// a refused solve writes no `solves` row and leaves the session slot as it
// was. An accepted solve gets a row, takes the session slot and runs on a
// tracked worker thread, which reports "solve-progress" while it runs and
// "solve-complete" exactly once at the end, whatever happens.

#include <memory>
#include <optional>
#include <string>

#include "commands/solve_run.h"
#include "commands/solve_session.h"
#include "core/events.h"
#include "core/result.h"
#include "json/record.h"
#include "persistence/db.h"
#include "solver/solve_config.h"
#include "solver/solve_state.h"

namespace veltraxin::commands {

// The result of start_solve: keys `solve_id`, then `state` (the initial state).
struct StartSolveResponse {
  std::string solve_id;
  solver::SolveState state;
};

Result<StartSolveResponse> start_solve(solver::SolveConfig config,
                                       std::optional<std::string> study_id,
                                       std::optional<std::string> study_name,
                                       std::optional<solver::IcmSolveContext> icm_context,
                                       const AppHandle& app, SolveSessionState& session,
                                       const std::shared_ptr<persistence::Database>& db);

// Everything the worker thread owns for one solve.
struct SolveWorkerInput {
  solver::SolveState initial_state;
  // Shared with the session's entry: a runout tree is too big to copy.
  std::shared_ptr<const solver::SolveConfig> config;
  AppHandle app;
  std::string solve_id;
  std::optional<solver::IcmSolveContext> icm_context;
  std::optional<std::string> study_id;    // as the page sent it
  std::optional<std::string> study_name;  // as the page sent it
  std::shared_ptr<SolveFlag> cancel_flag;
  std::shared_ptr<SolveFlag> pause_flag;
  std::shared_ptr<SharedSolveStatus> status;
  std::shared_ptr<persistence::Database> db;
  // The tree's JSON text, written once: the `solves` row took it at the start
  // and the library record takes the same text at the end (written then when null).
  std::shared_ptr<const std::string> tree_text;
  // Why start_solve could not write the `solves` row, if it could not (another
  // process holding the file past the interactive wait): the worker then
  // writes the whole row when the run ends.
  std::optional<std::string> row_insert_failure;
};

// The body of the solve worker thread: runs the solve, stores the result in
// the `solves` row and, for a finished solve, in the solve library, then
// emits "solve-complete" once. Catches every failure: a solve that breaks
// is stored with its error and still reported to the page. A result that
// could not be stored is logged at error level and said in the final state's
// `warning` ("Result not saved: {reason}", after any runout warning), which
// the shared status then holds; when the library record was stored and the
// row was not, the reason names the row ("solves row: {reason}").
void solve_worker_main(SolveWorkerInput input);
// The same with the engine set up ahead (see prepare_solve).
void solve_worker_main(SolveWorkerInput input, PreparedSolve prepared);

}  // namespace veltraxin::commands

namespace veltraxin::json {

template <>
struct RecordForm<commands::StartSolveResponse> {
  static constexpr std::string_view name = "StartSolveResponse";
  static constexpr auto fields =
      std::make_tuple(required("solve_id", &commands::StartSolveResponse::solve_id),
                      required("state", &commands::StartSolveResponse::state));
};

}  // namespace veltraxin::json
