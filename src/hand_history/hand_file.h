#pragma once
// Reading a hand-history file for import or capture: the whole file as UTF-8
// text, with one leading byte-order mark removed (many clients write one, and
// the room markers must be the first characters of a hand).

#include "core/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace veltraxin::hand_history {

// Fails with the system's text when the file cannot be opened or read, and
// with "stream did not contain valid UTF-8" when its bytes are not UTF-8.
Result<std::string> read_hand_history_file(const std::filesystem::path& path);

// Whether `bytes` is well-formed UTF-8 (no overlongs, surrogates or values
// past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace veltraxin::hand_history
