/*
 * Wraps one non-blocking inotify descriptor that watches whole folder trees. `watch_recursively`
 * records a root and calls `add_tree`, which adds one watch per directory. Each watch is kept by
 * watch descriptor in `directories_` and by device and inode in `watched_`, and the two always
 * change together. `poll` waits on the descriptor and drains every queued event into messages; for
 * a new subdirectory it calls `add_tree` again to watch it and report its files. After a queue
 * overflow, `rescan_all` walks every root again.
 */
#include "hand_history/folder_notifier.h"

#include "core/log.h"
#include "hand_history/folder_walk.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace veltraxin::hand_history {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kTarget = "veltraxin_lib::hand_history::watcher";
// No deletion flag is in the mask, so deletions never arrive; with `IN_MOVED_FROM`, the old name
// of a renamed file is reported as well as the new one.
constexpr std::uint32_t kWatchMask =
    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO;

std::string system_text(int error) {
  return std::system_category().message(error);
}

std::optional<std::pair<dev_t, ino_t>> directory_identity(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return std::pair{info.st_dev, info.st_ino};
}
}  // namespace

Result<FolderNotifier> FolderNotifier::create() {
  // Without `IN_NONBLOCK`, the drain loop in `poll` would block once the queue is empty instead of
  // getting `EAGAIN`.
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return make_error(system_text(errno));
  return FolderNotifier(fd);
}

FolderNotifier::FolderNotifier(FolderNotifier&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      directories_(std::move(other.directories_)),
      watched_(std::move(other.watched_)),
      roots_(std::move(other.roots_)) {}

FolderNotifier& FolderNotifier::operator=(FolderNotifier&& other) noexcept {
  if (this != &other) {
    // This object's own descriptor is closed first, with all its watches, before the other's is
    // taken over.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    directories_ = std::move(other.directories_);
    watched_ = std::move(other.watched_);
    roots_ = std::move(other.roots_);
  }
  return *this;
}

FolderNotifier::~FolderNotifier() {
  if (fd_ >= 0) ::close(fd_);
}

Status FolderNotifier::watch_recursively(const fs::path& folder) {
  VX_CHECK(add_tree(folder, nullptr));
  // A root is recorded only after its own watch succeeded, so `rescan_all` revisits only folders
  // that were watched.
  roots_.push_back(folder);
  return {};
}

// Adds a watch to `folder` and to every directory below it not yet watched.
// With `files`, the files found below are collected too.
Status FolderNotifier::add_tree(const fs::path& folder, std::vector<fs::path>* files) {
  auto add_one = [this](const fs::path& directory) -> Status {
    auto identity = directory_identity(directory);
    if (!identity) return make_error(system_text(ENOTDIR));
    // An identity already watched counts as success. This gives a directory reached by two paths,
    // or through a link, one watch, and keeps a rescan from adding duplicates.
    if (watched_.contains(*identity)) return {};
    int wd = ::inotify_add_watch(fd_, directory.c_str(), kWatchMask);
    if (wd < 0) return make_error(system_text(errno));
    watched_.insert(*identity);
    directories_[wd] = WatchedDirectory{directory, *identity};
    return {};
  };
  VX_CHECK(add_one(folder));
  // Below the folder, a directory that cannot be watched is left out; the
  // walk still enters it, so the directories inside it are watched.
  FolderWalkVisitor visitor;
  // A null `files` means nothing is collected; the pointer is captured by value.
  visitor.on_file = [files](const fs::path& file) {
    if (files) files->push_back(file);
  };
  visitor.on_directory = [&add_one](const fs::path& directory) {
    if (auto added = add_one(directory); !added) {
      VX_DEBUG(kTarget, "could not watch {}: {}", directory.string(), added.error().message);
    }
  };
  (void)walk_folder_files(folder, visitor);
  return {};
}

void FolderNotifier::rescan_all(std::vector<FsMessage>& out) {
  // New directories may have been missed with the lost events too.
  FsMessage everything;
  everything.kind = FsEventKind::Modified;
  // `add_tree` still walks into directories already watched, so every file below each root is
  // collected, not only files in new directories. Two roots holding 3 and 5 files give one
  // `Modified` message with 8 paths.
  for (const fs::path& root : roots_) (void)add_tree(root, &everything.paths);
  if (!everything.paths.empty()) out.push_back(std::move(everything));
}

std::vector<FsMessage> FolderNotifier::poll(std::chrono::milliseconds timeout) {
  std::vector<FsMessage> out;
  if (fd_ < 0) return out;
  pollfd waiting{fd_, POLLIN, 0};
  int ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
  if (ready < 0) {
    // An interrupted wait counts as no events; any other failure becomes an error message.
    if (errno != EINTR) out.push_back(FsMessage{FsEventKind::Modified, {}, system_text(errno)});
    return out;
  }
  if (ready == 0) return out;

  // The alignment lets the start of the buffer be read as an `inotify_event`, and 64 KiB holds
  // many events per read.
  alignas(inotify_event) std::array<char, 64 * 1024> buffer;
  bool overflowed = false;
  // Reads repeat until the queue is empty, so one call returns everything pending; overflow is
  // handled only after the whole drain.
  for (;;) {
    ssize_t length = ::read(fd_, buffer.data(), buffer.size());
    if (length < 0) {
      if (errno != EAGAIN && errno != EINTR) {
        out.push_back(FsMessage{FsEventKind::Modified, {}, system_text(errno)});
      }
      break;
    }
    if (length == 0) break;
    for (ssize_t offset = 0; offset < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
      // Each record is the fixed header followed by `len` bytes of name, so the next record starts
      // past both.
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        overflowed = true;
        continue;
      }
      if (event->mask & IN_IGNORED) {
        // The directory is gone (or its watch was dropped); a new one with
        // the same inode must be watched again.
        if (auto gone = directories_.find(event->wd); gone != directories_.end()) {
          watched_.erase(gone->second.identity);
          directories_.erase(gone);
        }
        continue;
      }
      auto directory = directories_.find(event->wd);
      // Events for a watch already removed, and events with no name (about the watched directory
      // itself), are skipped.
      if (directory == directories_.end() || event->len == 0) continue;
      fs::path path = directory->second.path / event->name;
      // Directory events never become file messages; only a directory created or moved in leads to
      // new watches.
      if (event->mask & IN_ISDIR) {
        if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
          // Files written before the new watch existed are reported once here.
          std::vector<fs::path> inside;
          (void)add_tree(path, &inside);
          if (!inside.empty()) out.push_back(FsMessage{FsEventKind::Created, std::move(inside), {}});
        }
        continue;
      }
      // Only a mask carrying `IN_CREATE` counts as `Created`; a write, a close after writing and
      // both ends of a rename are `Modified`, each in its own message.
      FsEventKind kind = (event->mask & IN_CREATE) ? FsEventKind::Created : FsEventKind::Modified;
      out.push_back(FsMessage{kind, {std::move(path)}, {}});
    }
  }
  if (overflowed) {
    // The error message goes out before the rescan's file list, so the caller sees the loss first.
    out.push_back(FsMessage{FsEventKind::Modified, {}, std::string("event queue overflow")});
    rescan_all(out);
  }
  return out;
}

}  // namespace veltraxin::hand_history
