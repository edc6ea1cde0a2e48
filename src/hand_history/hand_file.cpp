/*
 * Loads a hand-history file whole and checks its bytes as UTF-8. `read_hand_history_file` opens it
 * through `open_regular_file` and refuses it by its reported size. It then reads at most one byte
 * past the limit, refuses again by what was read, validates the text with `is_valid_utf8` and only
 * then drops a leading byte-order mark.
 */
#include "hand_history/hand_file.h"

#include <fmt/format.h>

#include <cstdint>

#include "core/regular_file.h"
#include "hand_history/import_files.h"
#include "json/messages.h"

namespace veltraxin::hand_history {

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

Error too_large(const std::filesystem::path& path, std::uint64_t bytes) {
  // Sizes are shown in whole MB, rounded down by the shift: a file one byte past the 256 MB limit
  // still reads as 256 MB.
  return make_error(fmt::format("Hand-history file too large: {} ({} MB)",
                                json::clip_quoted_value(path_text(path)), bytes >> 20));
}
}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    // Only the second byte's bounds depend on the lead byte; later bytes need only be continuation
    // bytes. Leads from 0x80 to 0xC1 and above 0xF4 are refused outright.
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;   // overlong
      if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;   // overlong
      if (c == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      return false;
    }
    // A sequence cut off by the end of the text fails here, before any byte past the end is read.
    if (i + length > n) return false;
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if (next < 0x80 || next > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

Result<std::string> read_hand_history_file(const std::filesystem::path& path) {
  VX_TRY(RegularFile file, open_regular_file(path));
  if (file.size > kMaxHandHistoryFileBytes) return too_large(path, file.size);
  std::string text;
  text.reserve(static_cast<std::size_t>(file.size));
  // A file still growing while it is read is held to the same limit.
  VX_CHECK(read_up_to(file, kMaxHandHistoryFileBytes + 1, text));
  if (text.size() > kMaxHandHistoryFileBytes) return too_large(path, text.size());
  if (!is_valid_utf8(text)) return make_error(std::string(kNotUtf8Error));
  // The mark is removed after validation, since it is itself well-formed UTF-8; only one copy is
  // removed.
  if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
  return text;
}

}  // namespace veltraxin::hand_history
