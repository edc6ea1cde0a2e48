/*
 * Tests the walk that gathers hand-history files. It checks which file names count, and the order
 * and reach of a recursive collection through real temporary folders and links. It also checks
 * that an unreadable folder fails the whole collection with the system's error text, and that
 * path_text turns raw path bytes into UTF-8 text.
 */
#include "hand_history/import_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_database.h"

namespace veltraxin::hand_history {
namespace {

namespace fs = std::filesystem;

// Writes one byte so the file exists with content; the walk only looks at names, so the byte
// itself does not matter.
void touch(const fs::path& path) {
  std::ofstream(path) << "x";
}

// Paths are compared relative to the temporary root, so the expectations do not depend on where
// the folder was created.
std::vector<std::string> relative(const std::vector<fs::path>& files, const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& file : files) out.push_back(file.lexically_relative(root).string());
  return out;
}

// Only the extension after the last dot decides, in any letter case. A name that is nothing but
// the extension, like ".txt", is refused, while "..txt" is accepted; anything after the extension,
// as in ".bak", refuses the name.
TEST(HandHistoryFiles, extensions_hh_txt_and_log_in_any_case) {
  const std::vector<std::pair<std::string, bool>> names = {
      {"HANDS.TXT", true}, {"a.Hh", true},           {"x.LOG", true},
      {"..txt", true},     {"notes.txt.bak", false}, {"summary", false},
      {"hand.xml", false}, {".txt", false},          {"a.", false},
      {"a.t\xFFt", false},
  };
  for (const auto& [name, taken] : names) {
    EXPECT_EQ(is_hand_history_file_name(name), taken) << name;
  }
}

TEST(HandHistoryFiles, the_walk_is_depth_first_and_enters_each_folder_once) {
  testing::TempFolder folder;
  const fs::path& root = folder.path();
  fs::create_directories(root / "b" / "deep");
  touch(root / "a.txt");
  touch(root / "b" / "deep" / "x.hh");
  touch(root / "b" / "y.log");
  touch(root / "c.txt");
  touch(root / "c.xml");
  // This link leads back to the root. The expected list has no file under b/loop, so the walk does
  // not enter the root a second time through the link.
  fs::create_directory_symlink(root, root / "b" / "loop");  // back to the top
  fs::create_symlink(root / "a.txt", root / "z.txt");       // a file link is a file

  // Entries are walked in name order, and each folder is finished before its next sibling. So
  // b/deep/x.hh comes before b/y.log, and c.xml is dropped by its extension.
  auto files = collect_hand_history_files(root);
  ASSERT_TRUE(files.ok()) << files.error().message;
  EXPECT_EQ(relative(*files, root),
            (std::vector<std::string>{"a.txt", "b/deep/x.hh", "b/y.log", "c.txt", "z.txt"}));
}

TEST(HandHistoryFiles, a_missing_folder_fails_the_collection) {
  auto missing = collect_hand_history_files("/no/such/folder");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message,
            "Could not read folder '/no/such/folder': No such file or directory");
}

TEST(HandHistoryFiles, a_subfolder_that_cannot_be_listed_fails_the_collection) {
  // The superuser ignores permission bits, so the locked folder would list and the failure could
  // not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  testing::TempFolder folder;
  fs::create_directory(folder.path() / "locked");
  fs::permissions(folder.path() / "locked", fs::perms::none);
  auto locked = collect_hand_history_files(folder.path());
  // Permissions are restored before any ASSERT can return early, so the temporary folder can still
  // be removed afterwards.
  fs::permissions(folder.path() / "locked", fs::perms::owner_all);
  ASSERT_FALSE(locked.ok());
  EXPECT_EQ(
      locked.error().message,
      "Could not read folder '" + (folder.path() / "locked").string() + "': Permission denied");
}

TEST(HandHistoryFiles, path_text_replaces_bytes_that_are_not_utf8) {
  // A path that is already valid UTF-8 comes back byte for byte; in the second path only the
  // invalid byte is replaced and the rest is kept.
  EXPECT_EQ(path_text("/h/caf\xC3\xA9.txt"), "/h/caf\xC3\xA9.txt");
  EXPECT_EQ(path_text("/h/caf\xE9.txt"), "/h/caf\xEF\xBF\xBD.txt");
}

}  // namespace
}  // namespace veltraxin::hand_history
