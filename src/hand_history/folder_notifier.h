#pragma once
// Change notifications for hand-history folders, from Linux inotify.
//
// inotify watches one directory at a time, so the notifier adds a watch for
// every directory below each folder and for every directory that appears
// later (created or moved in). A directory that appears with files already
// inside (a client creating an account folder and writing at once) has those
// files reported as created, since their own events came before the watch.
// Directories are told apart by device and inode, so links never loop.
//
// Kinds, as the watcher uses them: a new file is `Created`; a write, a close
// after writing and either end of a rename are `Modified`; deletions and
// everything else are not reported. When the kernel's queue overflows,
// events are lost: the notifier reports the error and then every file below
// the watched folders as `Modified`, so nothing written meanwhile is missed.

#include "core/result.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace veltraxin::hand_history {

enum class FsEventKind { Created, Modified };

// One message of the notifier: a notification of one kind for some files,
// or (when `error` is set) a problem the notifier met.
struct FsMessage {
  FsEventKind kind = FsEventKind::Modified;
  std::vector<std::filesystem::path> paths;
  std::optional<std::string> error;
};

class FolderNotifier {
 public:
  // Fails with the system's text when inotify cannot be initialised.
  static Result<FolderNotifier> create();

  FolderNotifier(FolderNotifier&& other) noexcept;
  FolderNotifier& operator=(FolderNotifier&& other) noexcept;
  FolderNotifier(const FolderNotifier&) = delete;
  FolderNotifier& operator=(const FolderNotifier&) = delete;
  ~FolderNotifier();

  // Watches `folder` and every directory below it. Fails with the system's
  // text when `folder` itself cannot be watched; directories below that
  // cannot be watched are left out.
  Status watch_recursively(const std::filesystem::path& folder);

  // Waits at most `timeout` for events and returns what arrived, in order;
  // empty when nothing did.
  std::vector<FsMessage> poll(std::chrono::milliseconds timeout);

 private:
  explicit FolderNotifier(int fd) : fd_(fd) {}
  Status add_tree(const std::filesystem::path& folder, std::vector<std::filesystem::path>* files);
  void rescan_all(std::vector<FsMessage>& out);

  int fd_ = -1;
  struct WatchedDirectory {
    std::filesystem::path path;
    std::pair<dev_t, ino_t> identity;
  };
  std::map<int, WatchedDirectory> directories_;       // by watch descriptor
  std::set<std::pair<dev_t, ino_t>> watched_;         // identities of directories_
  std::vector<std::filesystem::path> roots_;          // folders asked for
};

}  // namespace veltraxin::hand_history
