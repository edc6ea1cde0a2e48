/*
 * Decides which folder entries are imported as hand history files and collects them, and turns
 * path bytes into UTF-8 text for messages. collect_hand_history_files gives walk_folder_files a
 * visitor: on_file keeps the names that pass is_hand_history_file_name, and on_unlistable keeps an
 * error only for the first folder that could not be listed. If the walk itself fails, that failure
 * is returned instead of the subfolder error. Either failure drops every file gathered so far.
 * path_text returns valid UTF-8 as it stands and otherwise rebuilds the text one character at a
 * time.
 */
#include "hand_history/import_files.h"

#include <fmt/format.h>

#include <optional>

#include "hand_history/folder_walk.h"
#include "hand_history/hand_file.h"
#include "json/messages.h"

namespace veltraxin::hand_history {

namespace fs = std::filesystem;

namespace {

// The UTF-8 bytes of U+FFFD, written once for each byte that starts no well-formed character.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Only ASCII A to Z are lowered, and only on the `text` side, so `lower` must already be lower
// case: "TXT" and "Txt" both equal "txt", while any byte outside A to Z must match exactly.
bool equals_lowered(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// The byte length of the well-formed UTF-8 character at `pos`, 0 when the
// bytes there are not one.
std::size_t utf8_char_length(std::string_view text, std::size_t pos) {
  // Tries lengths from one byte up to four and stops at the end of the text, so a lead byte whose
  // continuation bytes are cut off or wrong gives 0.
  for (std::size_t length = 1; length <= 4 && pos + length <= text.size(); ++length) {
    if (is_valid_utf8(text.substr(pos, length))) return length;
  }
  return 0;
}

}  // namespace

bool has_extension_among(std::string_view file_name,
                         std::initializer_list<std::string_view> lowered) {
  std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view extension = file_name.substr(dot + 1);
  // An extension holding bytes that are not UTF-8 is refused before any comparison.
  if (!is_valid_utf8(extension)) return false;
  for (std::string_view wanted : lowered) {
    if (equals_lowered(extension, wanted)) return true;
  }
  return false;
}

bool is_hand_history_file_name(std::string_view file_name) {
  return has_extension_among(file_name, {"hh", "txt", "log"});
}

std::string path_text(const fs::path& path) {
  const std::string& bytes = path.native();
  // A path whose bytes are already UTF-8 is copied out as it stands.
  if (is_valid_utf8(bytes)) return bytes;
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t length = utf8_char_length(bytes, pos);
    // A byte that starts no character becomes one U+FFFD and the scan moves on by a single byte,
    // so "a", a stray 0xFF byte, "b" gives "a", U+FFFD, "b".
    if (length == 0) {
      text += kReplacementCharacter;
      ++pos;
    } else {
      text.append(bytes, pos, length);
      pos += length;
    }
  }
  return text;
}

Result<std::vector<fs::path>> collect_hand_history_files(const fs::path& folder) {
  std::vector<fs::path> files;
  std::optional<Error> unlistable;
  FolderWalkVisitor visitor;
  visitor.on_file = [&](const fs::path& file) {
    if (is_hand_history_file_name(file.filename().native())) files.push_back(file);
  };
  visitor.on_unlistable = [&](const fs::path& subfolder, const std::string& reason) {
    // Only the first unlistable folder is reported; later calls leave that message as it is.
    if (!unlistable) {
      unlistable =
          make_error(fmt::format("Could not read folder '{}': {}",
                                 json::clip_quoted_value(path_text(subfolder)), reason));
    }
  };
  auto walked = walk_folder_files(folder, visitor);
  if (!walked) {
    return make_error(
        fmt::format("Could not read folder '{}': {}", json::clip_quoted_value(path_text(folder)),
                    walked.error().message));
  }
  // Checked only after the walk's own result, so a failure returned by walk_folder_files takes
  // precedence over an error recorded for a subfolder.
  if (unlistable) return *unlistable;
  return files;
}

}  // namespace veltraxin::hand_history
