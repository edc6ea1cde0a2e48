#pragma once
// Buffers of hundreds of megabytes that are filled once (a solve's result
// texts, the payload sent to the page, the record SQLite assembles from
// them) are asked to be backed by 2 MiB pages. Each first touch of a 4 KiB
// page is a fault; on a virtual machine a fault costs microseconds, so such a
// buffer spends seconds in faults alone, far more than the copy into it.
// Advice only: where the kernel declines it, the memory works as before.

#include <cstddef>

namespace veltraxin {

// Buffers at least this large are worth the advice: below it the whole
// buffer spans only a few huge pages and malloc may hand out reused memory.
inline constexpr std::size_t kHugePageAdviceMin = std::size_t{16} << 20;

// Advises the 2 MiB-aligned part of [data, data + bytes) to use huge pages.
// Touched pages keep what they have; the advice shapes the faults to come.
void advise_huge_pages(void* data, std::size_t bytes);

// Faults in the pages of [data, data + bytes) without changing their bytes,
// so that the cost of first touches can be paid on several threads at once.
// False where the kernel cannot (before Linux 5.14); the pages then fault
// when they are written.
bool populate_pages(void* data, std::size_t bytes);

// populate_pages in slices on all threads: for a buffer about to be filled
// from one thread, whose faults would otherwise all fall on that thread.
void populate_pages_in_parallel(void* data, std::size_t bytes);

// Reserves room for `count` elements of a std::string or std::vector; a
// large new buffer is a fresh mapping, advised before anything is written to
// it (only what the reserve copies over from the old buffer is touched).
template <class Buffer>
void reserve_advised(Buffer& buffer, std::size_t count) {
  if (count <= buffer.capacity()) return;
  buffer.reserve(count);
  advise_huge_pages(buffer.data(), buffer.capacity() * sizeof(*buffer.data()));
}

}  // namespace veltraxin
