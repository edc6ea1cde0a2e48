/*
 * Implements the slot's two members and the four steering commands. Each command locks the session
 * slot, checks that it holds the requested id and then acts on that entry's shared flags or status
 * through one helper, so all four fail the same way on a poisoned lock or a wrong id. cancel_solve
 * and get_solve_status take the status lock while the session lock is still held, which keeps the
 * declared lock order.
 */
#include "commands/solve_session.h"

#include <fmt/format.h>

#include "core/log.h"

namespace veltraxin::commands {
namespace {

constexpr const char* kLogTarget = "veltraxin_lib::commands::solve";
constexpr const char* kNotRunning = "Solve not found or not running";
constexpr const char* kNotFound = "Solve not found";

// Shared by every path that finds the session lock poisoned, replace_active included.
Error lock_error() {
  return make_error(fmt::format("Lock error: {}", kPoisonedLockText));
}

// Runs `action` on the entry of `solve_id` under the session lock.
template <class R, class Fn>
R with_entry(PoisonableLock<std::optional<ActiveSolve>>& slot, const std::string& solve_id,
             const char* not_found_text, Fn&& action) {
  // The guard is held until `action` returns, so the entry cannot be replaced between the id check
  // and the action.
  auto guard = slot.lock();
  if (!guard) return lock_error();
  const std::optional<ActiveSolve>& active = **guard;
  // An empty slot and a slot holding another id give the same `not_found_text` error.
  if (!active || active->solve_id != solve_id) return make_error(not_found_text);
  return action(*active);
}

}  // namespace

Status SolveSessionState::replace_active(ActiveSolve entry) {
  auto guard = active_.lock();
  if (!guard) return lock_error();
  if (const std::optional<ActiveSolve>& previous = **guard) {
    previous->cancel_flag->store(true, std::memory_order_relaxed);
  }
  **guard = std::move(entry);
  return {};
}

void SolveSessionState::cancel_running() {
  auto guard = active_.lock();
  // Returns nothing, so a poisoned lock means no flag is raised and nothing is reported.
  if (!guard) return;
  if (const std::optional<ActiveSolve>& active = **guard) {
    active->cancel_flag->store(true, std::memory_order_relaxed);
  }
}

Status pause_solve(SolveSessionState& session, const std::string& solve_id) {
  return with_entry<Status>(session.active_, solve_id, kNotRunning,
                            [&](const ActiveSolve& entry) -> Status {
                              entry.pause_flag->store(true, std::memory_order_relaxed);
                              VX_INFO(kLogTarget, "Pause requested for solve: {}", solve_id);
                              return {};
                            });
}

Status resume_solve(SolveSessionState& session, const std::string& solve_id) {
  return with_entry<Status>(session.active_, solve_id, kNotRunning,
                            [&](const ActiveSolve& entry) -> Status {
                              entry.pause_flag->store(false, std::memory_order_relaxed);
                              VX_INFO(kLogTarget, "Resume requested for solve: {}", solve_id);
                              return {};
                            });
}

Result<solver::SolveState> cancel_solve(SolveSessionState& session, const std::string& solve_id) {
  return with_entry<Result<solver::SolveState>>(
      session.active_, solve_id, kNotRunning,
      [&](const ActiveSolve& entry) -> Result<solver::SolveState> {
        entry.cancel_flag->store(true, std::memory_order_relaxed);
        auto status = entry.status->lock();
        // A poisoned status lock is reported as not running, though the cancel flag above has
        // already been raised.
        if (!status) return make_error(kNotRunning);
        if (!(*status)->finished) (*status)->state.cancelled = true;
        // The copy is taken under the status lock, so it shows the `cancelled` mark just set
        // whenever the run had not finished.
        return solver::clone_solve_state((*status)->state);
      });
}

Result<solver::SolveState> get_solve_status(SolveSessionState& session,
                                            const std::string& solve_id) {
  return with_entry<Result<solver::SolveState>>(
      session.active_, solve_id, kNotFound,
      [&](const ActiveSolve& entry) -> Result<solver::SolveState> {
        auto status = entry.status->lock();
        // A poisoned status lock gives the same "Solve not found" text as a missing id.
        if (!status) return make_error(kNotFound);
        return solver::clone_solve_state((*status)->state);
      });
}

}  // namespace veltraxin::commands
