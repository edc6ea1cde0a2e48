#pragma once
// A value behind a mutex that remembers a holder that ended abnormally.
//
// A thread that leaves the locked scope by an exception may have left the
// value half-written. Later holders must not trust it, so the lock is then
// marked poisoned and every later attempt to take it is refused: the caller
// gets no access and reports its own error text. This is the behaviour the
// solve commands promise ("Lock error: poisoned lock: another task failed
// inside") instead of silently handing out a broken status.

#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace veltraxin::commands {

// The description of a poisoned lock, as the solve commands report it.
inline constexpr std::string_view kPoisonedLockText = "poisoned lock: another task failed inside";

template <class T>
class PoisonableLock {
 public:
  // Access to the value while the lock is held. Destroyed during stack
  // unwinding, it poisons the lock before releasing it.
  class Guard {
   public:
    Guard(Guard&&) noexcept = default;
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    ~Guard() {
      if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_lock_) {
        owner_->poisoned_ = true;
      }
    }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class PoisonableLock;
    explicit Guard(PoisonableLock* owner)
        : owner_(owner), lock_(owner->mutex_), exceptions_at_lock_(std::uncaught_exceptions()) {}

    PoisonableLock* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_lock_;
  };

  PoisonableLock() = default;
  explicit PoisonableLock(T value) : value_(std::move(value)) {}
  PoisonableLock(const PoisonableLock&) = delete;
  PoisonableLock& operator=(const PoisonableLock&) = delete;

  // Takes the lock. Empty (and the lock released again) when an earlier
  // holder ended abnormally.
  std::optional<Guard> lock() {
    Guard guard(this);
    if (poisoned_) return std::nullopt;
    return std::optional<Guard>(std::move(guard));
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  T value_;                // guarded by mutex_
};

}  // namespace veltraxin::commands
