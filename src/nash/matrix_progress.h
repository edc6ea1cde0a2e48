#pragma once
// Progress of the preflop equity matrix build, the payload of the event
// "nash-matrix-progress": {"done":…,"total":…,"percent":…}.

#include "json/record.h"

#include <cstdint>

namespace veltraxin::nash {

struct MatrixProgress {
  std::uint64_t done = 0;   // class pairs finished, the one just finished included
  std::uint64_t total = 0;  // class pairs to compute
  std::uint32_t percent = 0;

  bool operator==(const MatrixProgress&) const = default;
};

// done × 100 ÷ total in integer division, an empty build counting as one pair.
MatrixProgress matrix_progress(std::uint64_t done, std::uint64_t total);

}  // namespace veltraxin::nash

template <>
struct veltraxin::json::RecordForm<veltraxin::nash::MatrixProgress> {
  static constexpr std::string_view name = "MatrixProgress";
  static constexpr auto fields =
      std::make_tuple(json::required("done", &nash::MatrixProgress::done),
                      json::required("total", &nash::MatrixProgress::total),
                      json::required("percent", &nash::MatrixProgress::percent));
};
