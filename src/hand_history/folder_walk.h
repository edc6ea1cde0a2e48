#pragma once
// Depth-first walk over the files below a folder. Directory links are
// followed, but each directory (by device and inode) is entered once per
// walk, so a link back up the tree cannot loop; the walk keeps its own stack,
// so a deep tree cannot exhaust the thread's. Entries of one folder are
// visited in name order, and a subfolder is walked before the entries that
// follow it.

#include "core/result.h"

#include <filesystem>
#include <functional>
#include <string>

namespace veltraxin::hand_history {

struct FolderWalkVisitor {
  // Called for every entry that is not a directory (following links).
  std::function<void(const std::filesystem::path&)> on_file;
  // Called for a folder below the root that cannot be listed, with the
  // system's text; the walk goes on with the next entry.
  std::function<void(const std::filesystem::path&, const std::string&)> on_unlistable;
  // Called for every directory below the root as the walk enters it.
  std::function<void(const std::filesystem::path&)> on_directory;
};

// Fails, with the system's text, only when `root` itself cannot be listed.
Status walk_folder_files(const std::filesystem::path& root, const FolderWalkVisitor& visitor);

}  // namespace veltraxin::hand_history
