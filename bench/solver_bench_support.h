#pragma once
// What the benchmarks share: the peak memory figure they report and a
// main that keeps the engine's log quiet while they run.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "core/log.h"

namespace veltraxin::bench {

// A "Vm...:  1234 kB" figure of /proc/self/status in MiB ("VmRSS:" the
// resident memory now, "VmHWM:" its peak); none where it cannot be read.
inline std::optional<double> status_mib(std::string_view key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + key.size(), nullptr) / 1024.0;
  }
  return std::nullopt;
}

// The process's peak resident memory in MiB; 0 where it cannot be read.
inline double peak_rss_mib() {
  return status_mib("VmHWM:").value_or(0.0);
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
