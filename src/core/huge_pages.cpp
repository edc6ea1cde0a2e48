#include "core/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>

#include <cstdint>

namespace veltraxin {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

}  // namespace

void advise_huge_pages(void* data, std::size_t bytes) {
  if (data == nullptr || bytes < kHugePageAdviceMin) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last <= first) return;
  // A kernel without transparent huge pages answers EINVAL: nothing to do.
  (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

bool populate_pages(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = begin & ~(page - 1);
  return ::madvise(reinterpret_cast<void*>(first), begin + bytes - first, MADV_POPULATE_WRITE) == 0;
#else
  (void)data;
  (void)bytes;
  return false;
#endif
}

void populate_pages_in_parallel(void* data, std::size_t bytes) {
  constexpr std::size_t kSlice = std::size_t{8} << 20;
  auto* begin = static_cast<char*>(data);
  // Isolated: the caller may hold a lock (SQLite's allocator runs under the
  // database's), and while it waits its thread must not pick up outer work
  // that could want the same lock.
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(std::size_t{0}, (bytes + kSlice - 1) / kSlice, [&](std::size_t slice) {
      const std::size_t from = slice * kSlice;
      populate_pages(begin + from, std::min(kSlice, bytes - from));
    });
  });
}

}  // namespace veltraxin
