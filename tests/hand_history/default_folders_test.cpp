/*
 * Tests detect_hh_paths, which looks below the folders named by LOCALAPPDATA and APPDATA for
 * client hand-history folders and returns those that exist, each with its room, path and label.
 * ScopedEnv sets or clears a variable for the scope it lives in, and TempFolder supplies the
 * roots.
 */
#include "hand_history/default_folders.h"
#include "support/scoped_env.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace veltraxin::hand_history {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

TEST(DefaultFolders, ExistingClientFoldersInTableOrderPokerStarsFirst) {
  testing::TempFolder local, roaming;
  const std::string l = local.path().string(), r = roaming.path().string();
  // Installed COM before EU; a client without its HandHistory folder is not offered.
  fs::create_directories(local.path() / "PokerStars.COM" / "HandHistory");
  fs::create_directories(local.path() / "PokerStars.EU" / "HandHistory");
  // PokerStars.FR has no HandHistory folder, so it is absent from the expected list.
  fs::create_directories(local.path() / "PokerStars.FR");
  fs::create_directories(roaming.path() / "Winamax" / "documents" / "accounts");
  fs::create_directories(local.path() / "Winamax" / "documents" / "accounts");

  ScopedEnv set_local("LOCALAPPDATA", l), set_roaming("APPDATA", r);
  // The order does not follow creation order: EU comes before COM, and the local Winamax folder
  // comes before the roaming one.
  std::vector<DetectedHhFolder> expected{
      {PokerRoom::PokerStars, l + "/PokerStars.EU/HandHistory", "PokerStars.EU (Windows)"},
      {PokerRoom::PokerStars, l + "/PokerStars.COM/HandHistory", "PokerStars.COM (Windows)"},
      {PokerRoom::Winamax, l + "/Winamax/documents/accounts", "Winamax (Windows)"},
      {PokerRoom::Winamax, r + "/Winamax/documents/accounts", "Winamax (Windows)"},
  };
  EXPECT_EQ(detect_hh_paths(), expected);
  // The JSON text uses the keys room, path and label, with the room written by name.
  EXPECT_EQ(json::to_text(expected.front()),
            R"J({"room":"PokerStars","path":")J" + l +
                R"J(/PokerStars.EU/HandHistory","label":"PokerStars.EU (Windows)"})J");
}

TEST(DefaultFolders, NothingWithoutTheTwoVariables) {
  testing::TempFolder roaming;
  fs::create_directories(roaming.path() / "Winamax" / "documents" / "accounts");
  {
    ScopedEnv no_local("LOCALAPPDATA", std::nullopt), no_roaming("APPDATA", std::nullopt);
    EXPECT_TRUE(detect_hh_paths().empty());
  }
  // With only APPDATA set, the roaming Winamax folder is still found.
  ScopedEnv no_local("LOCALAPPDATA", std::nullopt), set_roaming("APPDATA", roaming.path().string());
  ASSERT_EQ(detect_hh_paths().size(), 1u);
}

}  // namespace
}  // namespace veltraxin::hand_history
