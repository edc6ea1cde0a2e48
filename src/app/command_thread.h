#pragma once
// The one thread on which synchronous commands run, one at a time, in the
// order their calls arrived (the page's "main thread").

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace veltraxin::app {

class CommandThread {
 public:
  CommandThread();
  ~CommandThread();  // runs the calls already queued, then joins
  CommandThread(const CommandThread&) = delete;
  CommandThread& operator=(const CommandThread&) = delete;

  // Queues `task`; returns false once the thread is stopping.
  bool post(std::function<void()> task);
  void stop();

 private:
  void run();

  std::mutex mutex_;  // guards queue_ and stopping_
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace veltraxin::app
