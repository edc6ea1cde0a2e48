#pragma once
// Equity matrices for the preflop solver tests: a flat one where every class
// is worth as much as every other, and real ones sampled with few samples per
// pair (a full 8,000-sample build is far too slow for a unit test), kept for
// the life of the test process.

#include <cstdint>
#include <filesystem>

#include "nash/equity_matrix.h"

namespace veltraxin::testing {

// Every entry 0.5.
nash::EquityMatrix flat_equity_matrix();

// A matrix built with `samples` per pair and the default seed; built once per
// sample count and process, without events.
const nash::EquityMatrix& sampled_equity_matrix(std::uint32_t samples);

// A fresh empty folder under the system's temporary folder, removed by its
// destructor.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace veltraxin::testing
