/*
 * Exercises the session's single solve slot and its commands without running any solver. put_solve
 * plants an ActiveSolve whose status, cancel flag and pause flag the test keeps hold of, so each
 * command's effect can be read straight off those shared objects. Later tests poison either the
 * session's lock or one solve's status lock through SolveSessionTestAccess, then check which error
 * each command returns and which flags still move.
 */
#include "commands/solve_session.h"

#include <gtest/gtest.h>

#include "core/log.h"
#include "support/solve_session_access.h"

namespace veltraxin::commands {

namespace {

using solver::SolveState;

// The test's own references to the objects placed in the slot, so assertions can read what the
// commands changed.
struct Started {
  std::shared_ptr<SharedSolveStatus> status;
  std::shared_ptr<SolveFlag> cancel;
  std::shared_ptr<SolveFlag> pause;
};

// Builds a status at iteration 0 of 100, marked not finished, plus two lowered flags, and hands
// them to replace_active under `id`. The EXPECT only records a failure if the slot refuses; the
// Started is returned either way.
Started put_solve(SolveSessionState& session, const std::string& id) {
  SolveState state;
  state.solve_id = id;
  state.max_iterations = 100;
  Started s{std::make_shared<SharedSolveStatus>(SolveStatusRecord{state, false}),
            std::make_shared<SolveFlag>(false), std::make_shared<SolveFlag>(false)};
  EXPECT_TRUE(session.replace_active(ActiveSolve{{}, id, s.status, s.cancel, s.pause}).ok());
  return s;
}

// Once poisoned, the lock refuses every later caller. The two refusals in a row show that it does
// not recover after one failed lock().
TEST(PoisonableLock, RefusesEveryHolderAfterOneEndedAbnormally) {
  PoisonableLock<int> lock(7);
  {
    auto guard = lock.lock();
    ASSERT_TRUE(guard);
    **guard = 8;
  }
  // The value written through the first guard is still there after that guard has gone out of
  // scope.
  EXPECT_EQ(**lock.lock(), 8);
  SolveSessionTestAccess::poison_lock(lock);
  EXPECT_FALSE(lock.lock());
  EXPECT_FALSE(lock.lock());
}

// With an empty slot, the three control commands share one message, while the status query has a
// shorter one.
TEST(SolveSession, EveryCommandRefusesBeforeAnySolveStarted) {
  SolveSessionState session;
  EXPECT_EQ(pause_solve(session, "a").error().message, "Solve not found or not running");
  EXPECT_EQ(resume_solve(session, "a").error().message, "Solve not found or not running");
  EXPECT_EQ(cancel_solve(session, "a").error().message, "Solve not found or not running");
  EXPECT_EQ(get_solve_status(session, "a").error().message, "Solve not found");
}

TEST(SolveSession, PauseAndResumeSetTheFlagAndLogTheRequest) {
  SolveSessionState session;
  Started s = put_solve(session, "s1");
  log::Capture logs;
  // Pause raises the solve's own pause flag and resume lowers it again, both reached through the
  // id.
  ASSERT_TRUE(pause_solve(session, "s1").ok());
  EXPECT_TRUE(s.pause->load());
  ASSERT_TRUE(resume_solve(session, "s1").ok());
  EXPECT_FALSE(s.pause->load());
  EXPECT_TRUE(logs.contains(log::Level::Info, "Pause requested for solve: s1"));
  EXPECT_TRUE(logs.contains(log::Level::Info, "Resume requested for solve: s1"));
  // Ids compare exactly: a trailing blank or another case is another solve.
  EXPECT_FALSE(pause_solve(session, "s1 ").ok());
  EXPECT_FALSE(pause_solve(session, "S1").ok());
}

// Resume touches only the pause flag, so a raised cancel flag stays raised, and the status keeps
// reporting cancelled.
TEST(SolveSession, CancelSetsTheFlagAndTheStatusAndResumeDoesNotUndoIt) {
  SolveSessionState session;
  Started s = put_solve(session, "s1");
  auto cancelled = cancel_solve(session, "s1");
  ASSERT_TRUE(cancelled.ok());
  EXPECT_TRUE(cancelled->cancelled);
  EXPECT_EQ(cancelled->solve_id, "s1");
  EXPECT_TRUE(s.cancel->load());
  ASSERT_TRUE(resume_solve(session, "s1").ok());
  EXPECT_TRUE(s.cancel->load());
  EXPECT_TRUE(get_solve_status(session, "s1")->cancelled);
}

// The status returned is a copy: writing 7 into it leaves the shared record at 42.
TEST(SolveSession, StatusIsACopyOfTheSharedState) {
  SolveSessionState session;
  Started s = put_solve(session, "s1");
  (*s.status->lock())->state.iteration = 42;
  auto status = get_solve_status(session, "s1");
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->iteration, 42u);
  status->iteration = 7;
  EXPECT_EQ((*s.status->lock())->state.iteration, 42u);
}

// Replacing the slot cuts the older solve off from every command and raises its cancel flag. Its
// pause flag is left alone, and the new solve's cancel flag stays down.
TEST(SolveSession, ANewerSolveTakesTheSlotAndCancelsTheOlder) {
  SolveSessionState session;
  Started first = put_solve(session, "old");
  Started second = put_solve(session, "new");
  EXPECT_EQ(pause_solve(session, "old").error().message, "Solve not found or not running");
  EXPECT_EQ(cancel_solve(session, "old").error().message, "Solve not found or not running");
  EXPECT_EQ(get_solve_status(session, "old").error().message, "Solve not found");
  // No command reaches the older solve any more, so it is stopped now.
  EXPECT_TRUE(first.cancel->load());
  EXPECT_FALSE(first.pause->load());
  EXPECT_FALSE(second.cancel->load());
  EXPECT_TRUE(get_solve_status(session, "new").ok());
}

TEST(SolveSession, ShutDownCancelsTheSolveInTheSlot) {
  SolveSessionState session;
  // Calling cancel_running on an empty slot succeeds and changes nothing.
  session.cancel_running();  // nothing started: nothing to do
  Started s = put_solve(session, "s1");
  session.cancel_running();
  EXPECT_TRUE(s.cancel->load());
}

// A finished solve still accepts pause. Cancel returns its final status unchanged, with cancelled
// false and converged true, rather than marking it cancelled.
TEST(SolveSession, CancelAfterTheSolveFinishedLeavesItsFinalStatus) {
  SolveSessionState session;
  Started s = put_solve(session, "done");
  {
    auto status = s.status->lock();
    (*status)->state.iteration = 100;
    (*status)->state.converged = true;
    (*status)->finished = true;
  }
  EXPECT_TRUE(pause_solve(session, "done").ok());
  auto result = cancel_solve(session, "done");
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result->cancelled);
  EXPECT_TRUE(result->converged);
  EXPECT_FALSE(get_solve_status(session, "done")->cancelled);
}

// Once the session lock is poisoned, every command, and replace_active too, fails with the same
// lock error text.
TEST(SolveSession, PoisonedSessionLockFailsEveryCommandWithTheLockError) {
  SolveSessionState session;
  put_solve(session, "s1");
  SolveSessionTestAccess::poison(session);
  const std::string text = "Lock error: poisoned lock: another task failed inside";
  EXPECT_EQ(pause_solve(session, "s1").error().message, text);
  EXPECT_EQ(resume_solve(session, "s1").error().message, text);
  EXPECT_EQ(cancel_solve(session, "s1").error().message, text);
  EXPECT_EQ(get_solve_status(session, "s1").error().message, text);
  EXPECT_EQ(session.replace_active(ActiveSolve{}).error().message, text);
}

// When the status lock is poisoned, cancel cannot report a status, yet the cancel flag is still
// raised. The status query answers "not found".
TEST(SolveSession, PoisonedStatusLockStillRaisesTheCancelFlag) {
  SolveSessionState session;
  Started s = put_solve(session, "s1");
  SolveSessionTestAccess::poison_lock(*s.status);
  EXPECT_EQ(cancel_solve(session, "s1").error().message, "Solve not found or not running");
  EXPECT_TRUE(s.cancel->load());
  EXPECT_EQ(get_solve_status(session, "s1").error().message, "Solve not found");
}

}  // namespace
}  // namespace veltraxin::commands
