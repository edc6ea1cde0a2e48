/*
 * Walks a folder tree depth-first with an explicit stack of frames, each holding one folder's
 * name-sorted entries and a cursor. `walk_folder_files` pops a frame once its cursor reaches the
 * end. Each entry either goes to the visitor as a directory and gets its own frame (once per
 * device-and-inode identity, tracked in `entered`) or goes to `on_file`. `list_sorted` reads a
 * whole folder before the walk descends, so a listing error is met before any of that folder's
 * entries is visited.
 */
#include "hand_history/folder_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

namespace veltraxin::hand_history {

namespace fs = std::filesystem;

namespace {

using DirectoryKey = std::pair<dev_t, ino_t>;

// The entries of one folder, sorted by name, and how far the walk has got.
struct Frame {
  std::vector<fs::path> entries;
  std::size_t next = 0;
};

Result<std::vector<fs::path>> list_sorted(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return make_error(ec.message());
  std::vector<fs::path> entries;
  // The non-throwing increment means an error part-way through fails the whole folder; no partial
  // list is returned.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return make_error(ec.message());
    entries.push_back(it->path());
  }
  if (ec) return make_error(ec.message());
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  return entries;
}

// The identity of a directory, following links; none when `path` is no
// directory (or cannot be looked at).
std::optional<DirectoryKey> directory_key(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return DirectoryKey{info.st_dev, info.st_ino};
}

}  // namespace

Status walk_folder_files(const fs::path& root, const FolderWalkVisitor& visitor) {
  std::set<DirectoryKey> entered;
  // The root's own identity is recorded first, so a link below it that points back at the root is
  // not entered.
  if (auto key = directory_key(root)) entered.insert(*key);
  auto top = list_sorted(root);
  if (!top) return top.error();

  std::vector<Frame> stack;
  stack.push_back(Frame{std::move(*top)});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      stack.pop_back();
      continue;
    }
    fs::path entry = frame.entries[frame.next++];
    // An entry that cannot be looked at, such as a link to nothing, has no key and is handed to
    // `on_file`.
    if (auto key = directory_key(entry)) {
      // A directory seen before is skipped whole: no `on_directory` call and none of its files.
      if (!entered.insert(*key).second) continue;
      if (visitor.on_directory) visitor.on_directory(entry);
      auto listed = list_sorted(entry);
      if (!listed) {
        if (visitor.on_unlistable) visitor.on_unlistable(entry, listed.error().message);
        continue;
      }
      stack.push_back(Frame{std::move(*listed)});  // `frame` is not used past this point
      continue;
    }
    if (visitor.on_file) visitor.on_file(entry);
  }
  return {};
}

}  // namespace veltraxin::hand_history
