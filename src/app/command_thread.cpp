/*
 * Runs queued tasks one at a time, in posting order, on a single worker that the constructor
 * starts. post appends under the mutex and wakes the worker, and stop sets the flag that makes
 * later posts return false. The worker keeps running queued tasks after stop, and the destructor
 * joins it.
 */
#include "app/command_thread.h"

#include "core/log.h"

#include <exception>

namespace veltraxin::app {

CommandThread::CommandThread() : thread_([this] { run(); }) {}

CommandThread::~CommandThread() {
  stop();
  if (thread_.joinable()) thread_.join();
}

bool CommandThread::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void CommandThread::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
}

void CommandThread::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // This returns only when the queue is empty, so a stop still lets every task queued before
      // it run.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& e) {
      // A command body that throws must not take the command thread down.
      VX_ERROR("veltraxin_lib::app", "command failed with an exception: {}", e.what());
    }
  }
}

}  // namespace veltraxin::app
