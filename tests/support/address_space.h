#pragma once
// The address space a test process has mapped, for tests that run part of
// themselves under a limited one (RLIMIT_AS in a death test's child).

#include <unistd.h>

#include <cstddef>
#include <fstream>

namespace veltraxin::testing {

// The bytes this process has mapped now.
inline std::size_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace veltraxin::testing
