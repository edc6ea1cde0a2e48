/*
 * Turns stored path texts into the folder entries a watcher start takes, moving each string rather
 * than copying it.
 */
#include "commands/hh_watcher_state.h"

namespace veltraxin::commands {

std::vector<WatchedFolder> paths_with_enabled_flag(std::vector<std::string> paths) {
  std::vector<WatchedFolder> folders;
  folders.reserve(paths.size());
  for (auto& path : paths) folders.push_back(WatchedFolder{std::move(path), /*enabled=*/true});
  return folders;
}

}  // namespace veltraxin::commands
