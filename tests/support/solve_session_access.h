#pragma once
// Test access to the session slot: poison its lock as a crashed holder
// would, or reach the flags of the solve it holds (so a test can always
// stop a solve it started, even one that a newer solve pushed out).

#include <memory>
#include <stdexcept>

#include "commands/solve_session.h"

namespace veltraxin::commands {

class SolveSessionTestAccess {
 public:
  static void poison(SolveSessionState& session) { poison_lock(session.active_); }

  template <class T>
  static void poison_lock(PoisonableLock<T>& lock) {
    try {
      auto guard = lock.lock();
      throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
  }

  static std::shared_ptr<SolveFlag> cancel_flag(SolveSessionState& session) {
    auto guard = session.active_.lock();
    if (!guard || !**guard) return nullptr;
    return (**guard)->cancel_flag;
  }
};

}  // namespace veltraxin::commands
