#pragma once
// Reading a hand-history file for import or capture: the whole file as UTF-8
// text, with one leading byte-order mark removed (many clients write one, and
// the room markers must be the first characters of a hand).

#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace veltraxin::hand_history {

// The largest file read: a day's session of a heavy multi-tabler stays far
// below it, and a larger "hand history" (a sparse file, a disk image named
// .txt) would only exhaust memory.
inline constexpr std::uint64_t kMaxHandHistoryFileBytes = 256ull << 20;

// Fails with the system's text when the file cannot be opened or read, with
// "not a regular file" for a FIFO, a device or anything else without an end
// (opened without blocking, so a FIFO with no writer never stalls the
// caller), with "Hand-history file too large: {path} ({n} MB)" past the
// limit, and with "stream did not contain valid UTF-8" when its bytes are not
// UTF-8.
Result<std::string> read_hand_history_file(const std::filesystem::path& path);

inline constexpr std::string_view kNotUtf8Error = "stream did not contain valid UTF-8";

// Whether `bytes` is well-formed UTF-8 (no overlongs, surrogates or values
// past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace veltraxin::hand_history
