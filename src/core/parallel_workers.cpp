#include "core/parallel_workers.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include "core/log.h"

namespace veltraxin {

namespace {

constexpr std::string_view kTarget = "veltraxin_lib::core";

// What the launch leaves free for the rest of the process's start, beyond
// the workers' stacks, under an address-space limit.
constexpr std::size_t kLaunchMargin = std::size_t{16} << 20;

// How long the workers are given to arrive; past it the launch counts as
// over, with whichever workers have started.
constexpr std::chrono::milliseconds kStartLimit{200};

using Clock = std::chrono::steady_clock;

// The one launch of the process. Never destroyed: a worker may still be
// leaving it when the process ends.
struct Launch {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;         // guarded by mutex
  bool over = false;            // guarded by mutex
  int arrived = 0;              // guarded by mutex
  int workers = 0;              // set before the workers are asked for
  Clock::time_point give_up{};  // set when the launch starts
};

Launch& the_launch() {
  static Launch* launch = new Launch;
  return *launch;
}

// The process's address-space limit (ulimit -v), none when it has none.
std::optional<std::size_t> address_space_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::size_t>(limit.rlim_cur);
}

// The address space the process holds now; 0 when it cannot be read.
std::size_t address_space_in_use() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  if (!(statm >> pages)) return 0;
  return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Whether `workers` more stacks fit under the address-space `limit`, with
// room to spare for the rest of the start.
bool room_for_workers(int workers, std::size_t limit) {
  const std::size_t stack =
      tbb::global_control::active_value(tbb::global_control::thread_stack_size);
  const std::size_t needed =
      address_space_in_use() + static_cast<std::size_t>(workers) * stack + kLaunchMargin;
  return needed <= limit;
}

// Each worker takes one task and waits there, asleep, for the others: a
// worker that finished at once would leave the rest of the launch unasked
// for, since TBB wakes workers only while work is waiting.
void arrive_and_wait(Launch& launch) {
  std::unique_lock<std::mutex> lock(launch.mutex);
  if (++launch.arrived >= launch.workers) launch.changed.notify_all();
  launch.changed.wait_until(lock, launch.give_up,
                            [&] { return launch.arrived >= launch.workers; });
}

// A worker that TBB would start later, with even less room, would end the
// process: all parallel work runs on the threads that ask for it instead.
void run_without_workers(std::string_view reason) {
  static tbb::global_control* const one_thread =
      new tbb::global_control(tbb::global_control::max_allowed_parallelism, 1);
  (void)one_thread;
  VX_WARN(kTarget, "No worker threads ({}): parallel work runs on one thread", reason);
}

void end_launch(Launch& launch) {
  std::lock_guard<std::mutex> lock(launch.mutex);
  launch.over = true;
  launch.changed.notify_all();
}

void launch_workers(Launch& launch, std::size_t limit) {
  try {
    // The workers stay with TBB for as long as an arena holds it, and this
    // thread's own arena ends with the thread: the launch's arena never ends.
    static tbb::task_arena* const arena = new tbb::task_arena;
    // One slot is kept for a thread that enters the arena; every other slot
    // is a worker's.
    launch.workers = arena->max_concurrency() - 1;
    if (launch.workers <= 0) return end_launch(launch);
    if (!room_for_workers(launch.workers, limit)) {
      run_without_workers("too little address space for their stacks");
      return end_launch(launch);
    }
    arena->enqueue([&launch] {
      // Nothing may leave an enqueued task: TBB ends the process on it.
      try {
        tbb::parallel_for(
            tbb::blocked_range<int>(0, launch.workers, 1),
            [&](const tbb::blocked_range<int>&) { arrive_and_wait(launch); },
            tbb::simple_partitioner());
      } catch (...) {
      }
      end_launch(launch);
    });
  } catch (const std::exception& e) {
    run_without_workers(e.what());
    end_launch(launch);
  }
}

}  // namespace

void start_parallel_workers() {
  const auto limit = address_space_limit();
  if (!limit) return;
  Launch& launch = the_launch();
  {
    std::lock_guard<std::mutex> lock(launch.mutex);
    if (launch.started) return;
    launch.started = true;
    launch.give_up = Clock::now() + kStartLimit;
  }
  // TBB's first use loads and sets up the library, which takes the better
  // part of a millisecond, and the workers take a few more of the machine's
  // time: a thread of its own does that, not the caller.
  try {
    std::thread(launch_workers, std::ref(launch), *limit).detach();
  } catch (const std::exception& e) {
    run_without_workers(e.what());
    end_launch(launch);
  }
}

void wait_for_parallel_workers() {
  Launch& launch = the_launch();
  std::unique_lock<std::mutex> lock(launch.mutex);
  if (!launch.started) return;
  launch.changed.wait_until(lock, launch.give_up, [&] { return launch.over; });
}

void limit_malloc_arenas() {
  if (!address_space_limit()) return;
  if (::mallopt(M_ARENA_MAX, 1) == 0) {
    VX_WARN(kTarget, "Could not limit the memory allocator's arenas");
  }
}

}  // namespace veltraxin
