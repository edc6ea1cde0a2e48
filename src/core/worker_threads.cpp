#include "core/worker_threads.h"

#include "core/log.h"

#include <exception>
#include <system_error>
#include <thread>

namespace veltraxin {

Status WorkerThreads::start(std::string name, std::function<void()> body) {
  {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  // The thread keeps the registry alive, so counting stays valid even if the
  // owner lets go of it first.
  auto self = shared_from_this();
  try {
    std::thread([self, name, body = std::move(body)] {
      try {
        body();
      } catch (const std::exception& e) {
        VX_ERROR("veltraxin_lib::workers", "{} worker failed: {}", name, e.what());
      } catch (...) {
        VX_ERROR("veltraxin_lib::workers", "{} worker failed with an unknown exception", name);
      }
      self->finished();
    }).detach();
  } catch (const std::system_error& e) {
    finished();
    return make_error("Failed to start " + name + " thread: " + failure_text(e));
  } catch (...) {
    // Out of memory for the thread's state: it never ran, so it is not counted.
    finished();
    throw;
  }
  return {};
}

std::size_t WorkerThreads::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void WorkerThreads::wait_idle() const {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

bool WorkerThreads::wait_idle_for(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return running_ == 0; });
}

void WorkerThreads::finished() {
  std::lock_guard lock(mutex_);
  if (--running_ == 0) idle_.notify_all();
}

}  // namespace veltraxin
