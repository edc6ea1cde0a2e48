#pragma once
// Instants are UTC with nanosecond precision; RFC 3339 is their text form.

#include <chrono>

namespace veltraxin {

using Timestamp = std::chrono::sys_time<std::chrono::nanoseconds>;

// The current instant, truncated to microseconds (what stored rows keep).
Timestamp now_utc();

}  // namespace veltraxin
