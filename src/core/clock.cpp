/*
 * Reads the system clock, cutting precision to microseconds before widening back to Timestamp.
 */
#include "core/clock.h"

namespace veltraxin {

Timestamp now_utc() {
  auto now = std::chrono::system_clock::now();
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(
      std::chrono::time_point_cast<std::chrono::microseconds>(now));
}

}  // namespace veltraxin
