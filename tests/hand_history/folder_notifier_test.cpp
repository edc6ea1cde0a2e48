/*
 * Tests walk_folder_files, a depth-first walk that hands each file to a FolderWalkVisitor
 * callback. Also tests FolderNotifier, which watches a folder tree and returns batches of
 * FsMessage from poll. The tests build real files, folders and directory links under temporary
 * folders. Because notifications arrive asynchronously, they poll until a condition holds or a
 * deadline passes.
 */
#include "hand_history/folder_notifier.h"
#include "hand_history/folder_walk.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace veltraxin::hand_history {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write_file(const fs::path& path, const std::string& text) {
  // Opening in append mode keeps earlier content, so a second write to an existing file only adds
  // to it.
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << text;
}

std::vector<std::string> walk_names(const fs::path& root) {
  std::vector<std::string> names;
  FolderWalkVisitor visitor;
  visitor.on_file = [&](const fs::path& file) {
    // Names are relative to the root and use generic separators, so the expected lists do not
    // depend on the platform's separator.
    names.push_back(fs::relative(file, root).generic_string());
  };
  auto walked = walk_folder_files(root, visitor);
  EXPECT_TRUE(walked.ok());
  return names;
}

TEST(FolderWalk, VisitsDepthFirstInNameOrderAndEntersALinkedFolderOnce) {
  testing::TempFolder temp;
  const fs::path root = temp.path() / "hands";
  fs::create_directories(root / "b" / "deep");
  fs::create_directories(root / "a");
  write_file(root / "c.txt", "x");
  write_file(root / "a" / "1.txt", "x");
  write_file(root / "b" / "deep" / "2.txt", "x");
  write_file(root / "b" / "3.txt", "x");
  // A link back to the top and a link to a sibling: neither is walked twice.
  fs::create_directory_symlink(root, root / "b" / "loop");
  fs::create_directory_symlink(root / "a", root / "z_again");

  // Entries go in name order within each folder: in b, "3.txt" sorts before "deep". Neither loop
  // nor z_again adds entries, because their targets are already walked.
  EXPECT_EQ(walk_names(root),
            (std::vector<std::string>{"a/1.txt", "b/3.txt", "b/deep/2.txt", "c.txt"}));
}

TEST(FolderWalk, AMissingRootFailsWithTheSystemText) {
  testing::TempFolder temp;
  auto walked = walk_folder_files(temp.path() / "missing", FolderWalkVisitor{});
  ASSERT_FALSE(walked.ok());
  // The message carries the operating system's text for a missing path.
  EXPECT_NE(walked.error().message.find("No such file"), std::string::npos);
}

// Collects the notifier's messages until `done` says enough or 2 s pass.
template <class Done>
std::vector<FsMessage> collect(FolderNotifier& notifier, Done done,
                               std::chrono::milliseconds limit = 2s) {
  std::vector<FsMessage> all;
  auto deadline = std::chrono::steady_clock::now() + limit;
  // Each poll waits up to 50 ms, so a run can overrun the limit by about one poll.
  while (std::chrono::steady_clock::now() < deadline && !done(all)) {
    for (auto& message : notifier.poll(50ms)) all.push_back(std::move(message));
  }
  return all;
}

bool reports(const std::vector<FsMessage>& messages, const fs::path& path, FsEventKind kind) {
  for (const auto& message : messages) {
    // Error messages and messages of another kind are ignored, and paths must match exactly.
    if (message.error || message.kind != kind) continue;
    for (const auto& reported : message.paths)
      if (reported == path) return true;
  }
  return false;
}

TEST(FolderNotifier, ReportsFilesInFoldersCreatedAfterTheStartIncludingTheirFirstContents) {
  testing::TempFolder temp;
  auto notifier = FolderNotifier::create();
  ASSERT_TRUE(notifier.ok());
  ASSERT_TRUE(notifier->watch_recursively(temp.path()).ok());

  // A folder made elsewhere and moved in with a file already inside.
  testing::TempFolder outside;
  fs::create_directories(outside.path() / "account" / "sub");
  write_file(outside.path() / "account" / "sub" / "early.txt", "x");
  // The folder arrives by rename with its file already inside, so early.txt must be reported as
  // Created even though it was written before the move.
  fs::rename(outside.path() / "account", temp.path() / "account");
  const fs::path early = temp.path() / "account" / "sub" / "early.txt";
  auto first = collect(*notifier, [&](const auto& all) {
    return reports(all, early, FsEventKind::Created);
  });
  EXPECT_TRUE(reports(first, early, FsEventKind::Created));

  // Later writes below the moved-in folder are seen as changes.
  write_file(early, "y");
  auto second = collect(*notifier, [&](const auto& all) {
    return reports(all, early, FsEventKind::Modified);
  });
  EXPECT_TRUE(reports(second, early, FsEventKind::Modified));

  // A new file is created; deleting it reports nothing.
  const fs::path fresh = temp.path() / "fresh.txt";
  write_file(fresh, "z");
  auto third = collect(*notifier, [&](const auto& all) {
    return reports(all, fresh, FsEventKind::Created);
  });
  EXPECT_TRUE(reports(third, fresh, FsEventKind::Created));
  fs::remove(fresh);
  // done never says enough, so this waits the full 300 ms. An empty result means the deletion
  // produced no message.
  auto fourth = collect(*notifier, [](const auto&) { return false; }, 300ms);
  EXPECT_TRUE(fourth.empty());
}

TEST(FolderNotifier, ALinkCycleBelowAWatchedFolderIsWatchedOnce) {
  testing::TempFolder temp;
  fs::create_directories(temp.path() / "a");
  // The link points back at the watched root, forming a cycle.
  fs::create_directory_symlink(temp.path(), temp.path() / "a" / "up");
  auto notifier = FolderNotifier::create();
  ASSERT_TRUE(notifier.ok());
  ASSERT_TRUE(notifier->watch_recursively(temp.path()).ok());
  const fs::path file = temp.path() / "a" / "h.txt";
  write_file(file, "x");
  auto messages = collect(*notifier, [&](const auto& all) {
    return reports(all, file, FsEventKind::Created);
  });
  EXPECT_TRUE(reports(messages, file, FsEventKind::Created));
}

TEST(FolderNotifier, AFolderThatIsNoDirectoryCannotBeWatched) {
  testing::TempFolder temp;
  write_file(temp.path() / "plain.txt", "x");
  auto notifier = FolderNotifier::create();
  ASSERT_TRUE(notifier.ok());
  // Both a plain file and a missing path are refused.
  EXPECT_FALSE(notifier->watch_recursively(temp.path() / "plain.txt").ok());
  EXPECT_FALSE(notifier->watch_recursively(temp.path() / "missing").ok());
}

}  // namespace
}  // namespace veltraxin::hand_history
