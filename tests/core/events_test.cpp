/*
 * Tests that AppHandle delivers emitted events to its sink in emission order, even from worker
 * threads. It also tests that emitting without a channel is an error. WorkerThreads::wait_idle
 * must wait for workers started from inside other workers and for bodies that throw, and a throw
 * must be logged.
 */
#include "core/events.h"
#include "core/log.h"
#include "core/worker_threads.h"
#include "support/recording_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace veltraxin {
namespace {

TEST(AppHandle, EventsReachTheSinkInOrderFromWorkers) {
  auto sink = std::make_shared<testing::RecordingEventSink>();
  AppHandle app = testing::recording_app(sink);
  ASSERT_TRUE(app.start_worker("test",
                               [app] {
                                 ASSERT_TRUE(app.emit("solve-progress", R"({"iteration":1})").ok());
                                 ASSERT_TRUE(app.emit("solve-complete", "{}").ok());
                               })
                  .ok());
  // Events are read only after every worker has finished.
  app.workers()->wait_idle();
  std::vector<testing::RecordedEvent> expected{{"solve-progress", R"({"iteration":1})"},
                                               {"solve-complete", "{}"}};
  EXPECT_EQ(sink->events(), expected);
}

TEST(AppHandle, EmitWithoutChannelIsAnErrorNotACrash) {
  AppHandle app(nullptr, std::make_shared<WorkerThreads>());
  EXPECT_FALSE(app.emit("solve-progress", "{}").ok());
}

TEST(WorkerThreads, WaitIdleCoversWorkersStartedByWorkersAndThrowingBodies) {
  auto workers = std::make_shared<WorkerThreads>();
  log::Capture capture;
  std::atomic<int> done{0};
  ASSERT_TRUE(workers
                  ->start("outer",
                          [workers, &done] {
                            // The inner worker is started while the outer one runs; wait_idle must
                            // cover it too, so done reaches 2.
                            ASSERT_TRUE(
                                workers->start("inner", [&done] { done.fetch_add(1); }).ok());
                            done.fetch_add(1);
                          })
                  .ok());
  ASSERT_TRUE(workers->start("thrower", [] { throw std::runtime_error("boom"); }).ok());
  workers->wait_idle();
  EXPECT_EQ(done.load(), 2);
  EXPECT_EQ(workers->running(), 0u);
  // A throwing body is logged at error level under the worker's name and is no longer counted as
  // running.
  EXPECT_TRUE(capture.contains(log::Level::Error, "thrower worker failed: boom"));
}

}  // namespace
}  // namespace veltraxin
