#pragma once
// A process-wide memo of simulated figures, so that asking the page's question
// again costs a lookup instead of a simulation.
//
// The lock is held only for one lookup or one insertion, never while a
// simulation runs: two threads that miss on the same key both simulate, and
// the later insertion replaces the earlier with the same value (a simulation
// is deterministic for its key).
//
// Nothing here may make a decision fail. Should an operation fail while the
// lock is held (the table cannot grow, a key cannot be hashed), the table can
// no longer be trusted: the cache marks itself broken, forgets its entries
// and from then on answers every lookup with a miss and drops every insertion,
// so the tools simply simulate each time.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace veltraxin::icm {

// Mixes one 64-bit word into a running hash (the boost::hash_combine step,
// widened to 64 bits).
inline std::uint64_t hash_mix(std::uint64_t hash, std::uint64_t word) {
  return hash ^ (word * 0x9E3779B97F4A7C15ULL + 0x7F4A7C15ULL + (hash << 6) + (hash >> 2));
}

template <class Key, class Hash>
class SimulationCache {
 public:
  // Once more than kMaxEntries - 1 entries are held, the next insertion starts
  // from an empty table: a bound without any eviction bookkeeping.
  static constexpr std::size_t kMaxEntries = 10'000;

  std::optional<double> find(const Key& key) {
    try {
      std::lock_guard lock(mutex_);  // guards entries_ and broken_
      if (broken_) return std::nullopt;
      try {
        auto it = entries_.find(key);
        if (it == entries_.end()) return std::nullopt;
        return it->second;
      } catch (...) {
        break_locked();
        return std::nullopt;
      }
    } catch (...) {
      return std::nullopt;  // the lock itself could not be taken
    }
  }

  void store(Key key, double value) {
    try {
      std::lock_guard lock(mutex_);
      if (broken_) return;
      try {
        if (entries_.size() >= kMaxEntries) entries_.clear();
        entries_.insert_or_assign(std::move(key), value);
      } catch (...) {
        break_locked();
      }
    } catch (...) {
      // The lock itself could not be taken: the answer stands uncached.
    }
  }

  std::size_t size() {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

  bool broken() {
    std::lock_guard lock(mutex_);
    return broken_;
  }

 private:
  void break_locked() noexcept {
    broken_ = true;
    entries_.clear();
  }

  std::mutex mutex_;
  bool broken_ = false;                            // guarded by mutex_
  std::unordered_map<Key, double, Hash> entries_;  // guarded by mutex_
};

}  // namespace veltraxin::icm
