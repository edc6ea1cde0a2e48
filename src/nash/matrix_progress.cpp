#include "nash/matrix_progress.h"

namespace veltraxin::nash {

MatrixProgress matrix_progress(std::uint64_t done, std::uint64_t total) {
  std::uint64_t divisor = total == 0 ? 1 : total;
  // done never exceeds total in a build, so the quotient fits; saturate anyway.
  unsigned __int128 percent = static_cast<unsigned __int128>(done) * 100 / divisor;
  std::uint32_t clamped = percent > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(percent);
  return MatrixProgress{done, total, clamped};
}

}  // namespace veltraxin::nash
