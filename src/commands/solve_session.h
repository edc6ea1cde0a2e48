#pragma once
// The one running solve of the application and the four commands that steer
// and observe it: pause_solve, resume_solve, cancel_solve, get_solve_status.
//
// start_solve puts each new solve into the session slot, replacing the one
// before. A replaced solve still running is cancelled first: no command could
// reach it any more, so it would otherwise run on to its iteration limit
// unstoppable. It ends as any cancelled solve does, its row stored and its one
// "solve-complete" emitted. The slot is never emptied: after a solve ends its
// entry stays, so the commands still answer for its id.
//
// Lock order: the session lock, then a solve's status lock. The worker
// takes only the status lock, to copy its working state in. The pause and
// cancel flags are atomics read and written relaxed; the solve loop polls
// them before every iteration and every 100 ms while paused.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "commands/poisonable_lock.h"
#include "core/result.h"
#include "solver/solve_config.h"
#include "solver/solve_state.h"

namespace veltraxin::commands {

// The status shared between the session entry and the solve's worker. The
// worker copies its working state in after every iteration and, once the
// run has ended, the final graded state with `finished` set.
struct SolveStatusRecord {
  solver::SolveState state;
  bool finished = false;
};
using SharedSolveStatus = PoisonableLock<SolveStatusRecord>;
using SolveFlag = std::atomic<bool>;

// The session's view of one started solve. The three handles are shared
// with the worker; dropping the entry by itself never signals the worker.
struct ActiveSolve {
  std::shared_ptr<const solver::SolveConfig> config;  // as started, after the runout rebuild
  std::string solve_id;
  std::shared_ptr<SharedSolveStatus> status;
  std::shared_ptr<SolveFlag> cancel_flag;
  std::shared_ptr<SolveFlag> pause_flag;
};

// Registered once by the application shell, empty at start-up.
struct SolveSessionState {
 public:
  // Puts a newly started solve into the slot, raising the cancel flag of the
  // entry it replaces (a finished solve ignores it). Fails with "Lock error:
  // ..." when the session lock is poisoned, and then changes nothing.
  Status replace_active(ActiveSolve entry);

  // Raises the cancel flag of the solve in the slot, at shut-down: a worker
  // cut off by the end of the process would leave its row unfinished.
  // Solves replaced earlier were cancelled when they were replaced.
  void cancel_running();

 private:
  friend Status pause_solve(SolveSessionState&, const std::string&);
  friend Status resume_solve(SolveSessionState&, const std::string&);
  friend Result<solver::SolveState> cancel_solve(SolveSessionState&, const std::string&);
  friend Result<solver::SolveState> get_solve_status(SolveSessionState&, const std::string&);
  friend class SolveSessionTestAccess;

  PoisonableLock<std::optional<ActiveSolve>> active_;  // the session lock
};

// Sets the pause flag of the solve in the slot; "Solve not found or not
// running" when the slot holds another id or nothing.
Status pause_solve(SolveSessionState& session, const std::string& solve_id);

// Clears the pause flag. Does not undo a cancel.
Status resume_solve(SolveSessionState& session, const std::string& solve_id);

// Sets the cancel flag and the status's `cancelled`, and returns a copy of
// the status. A solve that has already finished keeps its final status: its
// result is what it is, and a cancel cannot change it any more.
Result<solver::SolveState> cancel_solve(SolveSessionState& session, const std::string& solve_id);

// A copy of the solve's shared status; "Solve not found" otherwise.
Result<solver::SolveState> get_solve_status(SolveSessionState& session,
                                            const std::string& solve_id);

}  // namespace veltraxin::commands
