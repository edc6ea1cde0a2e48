#pragma once
// The process's long-running worker threads (solves, hand analyses, watcher,
// asynchronous commands). Each runs detached, so a worker still busy when the
// process exits can never trip std::terminate on a joinable std::thread; the
// registry only counts them, so that a caller can wait until all are done.

#include "core/result.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace veltraxin {

class WorkerThreads : public std::enable_shared_from_this<WorkerThreads> {
 public:
  // Runs `body` on a new detached thread. An exception escaping the body is
  // logged with `name` and swallowed: it must never cross into another thread.
  Status start(std::string name, std::function<void()> body);

  // Number of workers whose body has not returned yet.
  std::size_t running() const;

  // Blocks until no worker is running (workers may start more workers).
  void wait_idle() const;

  // As wait_idle, but for at most `limit`; true when no worker is running.
  bool wait_idle_for(std::chrono::milliseconds limit) const;

 private:
  void finished();

  mutable std::mutex mutex_;  // guards running_
  mutable std::condition_variable idle_;
  std::size_t running_ = 0;
};

}  // namespace veltraxin
