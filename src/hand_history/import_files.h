#pragma once
// Which files a folder import takes: every file below the folder whose
// extension is hh, txt or log in any letter case. The watcher takes txt and
// xml instead; a folder import leaves xml alone.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace veltraxin::hand_history {

// The extension is the text after the last dot of the file name; a name
// whose only dot is its first character (".txt") has none. Whether it is one
// of `lowered`, comparing its ASCII letters lowered.
bool has_extension_among(std::string_view file_name,
                         std::initializer_list<std::string_view> lowered);

bool is_hand_history_file_name(std::string_view file_name);

// The candidate files below `folder`, depth first, in name order, each
// directory entered once however many links lead to it. A folder that
// cannot be listed, the top one or any below it, fails the collection with
// "Could not read folder '{folder}': {reason}"; nothing is collected then.
Result<std::vector<std::filesystem::path>> collect_hand_history_files(
    const std::filesystem::path& folder);

// A path as UTF-8 text for messages and failure entries; bytes that are not
// UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace veltraxin::hand_history
