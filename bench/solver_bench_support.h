#pragma once
// What the benchmarks share: the peak memory figure they report and a
// main that keeps the engine's log quiet while they run.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <string>

#include "core/log.h"

namespace veltraxin::bench {

// The process's peak resident memory (VmHWM) in MiB; 0 where it cannot be read.
inline double peak_rss_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

// Starts the peak resident memory figure afresh from the current size, so
// that peak_rss_mib() tells one call's peak; false where the kernel refuses.
// Memory that earlier benchmarks freed but the allocator kept is handed back
// first, so the figure starts from what the process still holds.
inline bool reset_peak_rss() {
  malloc_trim(0);
  std::ofstream clear_refs("/proc/self/clear_refs");
  clear_refs << "5";
  clear_refs.flush();
  return static_cast<bool>(clear_refs);
}

inline int run_quiet_benchmarks(int argc, char** argv) {
  veltraxin::log::set_filter("warn");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace veltraxin::bench
