#pragma once
// What the solver benchmarks share: the peak memory figure they report and a
// main that keeps the engine's log quiet while they run.

#include <benchmark/benchmark.h>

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

inline int run_quiet_benchmarks(int argc, char** argv) {
  veltraxin::log::set_filter("warn");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace veltraxin::bench
