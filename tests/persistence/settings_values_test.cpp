/*
 * Tests the typed settings read and written over the raw rows: booleans, string lists and unsigned
 * 64-bit numbers kept as JSON text. It covers the values a fresh database answers, the exact
 * stored text of each type, the refresh of the update time on every write, the error text for
 * stored text of the wrong shape, and database errors passed through unchanged.
 */
#include <gtest/gtest.h>

#include "persistence/settings_store.h"
#include "support/temp_database.h"

namespace veltraxin::persistence {
namespace {

using testing::TempDatabase;

// Writes raw text with the fixed time "t", bypassing the typed setters, so that malformed values
// and old update times can be planted.
void store(TempDatabase& db, std::string_view key, const std::string& value) {
  ASSERT_TRUE(upsert_setting_value(db.db(), key, value, "t").ok());
}

TEST(SettingsValues, FreshDatabaseAnswersTheAbsentValues) {
  TempDatabase db;
  // Absent keys read as defaults: false for booleans, an empty list, and an empty optional for the
  // unsigned setting.
  EXPECT_FALSE(*get_bool_setting(db.db(), kHhWatcherEnabledKey));
  EXPECT_TRUE(get_string_list_setting(db.db(), kHhWatcherPathsKey)->empty());
  EXPECT_FALSE(*get_bool_setting(db.db(), kHhCaptureDisclaimerKey));
  EXPECT_FALSE(get_unsigned_setting(db.db(), kAnalysisMaxIterationsKey)->has_value());
}

TEST(SettingsValues, WrittenValuesReadBackInTheirStoredForm) {
  TempDatabase db;
  // The backslashes and the embedded quotes must be escaped in the stored JSON and come back
  // exactly on read.
  std::vector<std::string> paths = {"C:\\Hands\\Stars", "/home/me/winamax \"x\""};
  ASSERT_TRUE(set_string_list_setting(db.db(), kHhWatcherPathsKey, paths).ok());
  EXPECT_EQ(**select_setting_value(db.db(), kHhWatcherPathsKey),
            "[\"C:\\\\Hands\\\\Stars\",\"/home/me/winamax \\\"x\\\"\"]");
  EXPECT_EQ(*get_string_list_setting(db.db(), kHhWatcherPathsKey), paths);
  ASSERT_TRUE(set_string_list_setting(db.db(), kHhWatcherPathsKey, {}).ok());
  EXPECT_EQ(**select_setting_value(db.db(), kHhWatcherPathsKey), "[]");

  ASSERT_TRUE(set_bool_setting(db.db(), kHhWatcherEnabledKey, true).ok());
  EXPECT_EQ(**select_setting_value(db.db(), kHhWatcherEnabledKey), "true");
  EXPECT_TRUE(*get_bool_setting(db.db(), kHhWatcherEnabledKey));

  // The largest u64 is stored as its full decimal text and reads back without loss.
  ASSERT_TRUE(
      set_unsigned_setting(db.db(), kAnalysisMaxIterationsKey, 18446744073709551615ull).ok());
  EXPECT_EQ(**select_setting_value(db.db(), kAnalysisMaxIterationsKey), "18446744073709551615");
  EXPECT_EQ(**get_unsigned_setting(db.db(), kAnalysisMaxIterationsKey), 18446744073709551615ull);
}

TEST(SettingsValues, EveryWriteRefreshesTheUpdateTime) {
  TempDatabase db;
  store(db, kHhWatcherEnabledKey, "true");
  // The typed write stores the same value, yet updated_at must change from "t" to a timestamp with
  // a +00:00 offset.
  ASSERT_TRUE(set_bool_setting(db.db(), kHhWatcherEnabledKey, true).ok());
  std::string updated = db.scalar("SELECT updated_at FROM app_settings");
  EXPECT_NE(updated, "t");
  EXPECT_NE(updated.find("+00:00"), std::string::npos);
}

TEST(SettingsValues, StoredTextOfAnotherShapeIsAShapeMismatch) {
  TempDatabase db;
  struct Case {
    std::string_view key;
    std::string stored;
    std::string error;  // empty: reads fine
  };
  // Surrounding spaces are accepted. Any other form is rejected: "1", "True" or a quoted "true"
  // for a boolean, two arrays for a list, and a negative, fractional or exponent number for the
  // unsigned setting. Each error is matched as a prefix, so cases ending at "mismatch: " pin only
  // the key and the kind of failure.
  const Case cases[] = {
      {kHhWatcherEnabledKey, " true ", ""},
      {kHhWatcherEnabledKey, "1",
       "settings 'hh_watcher_enabled' shape mismatch: invalid type: integer `1`, expected a "
       "boolean at line 1 column 1"},
      {kHhWatcherEnabledKey, "True", "settings 'hh_watcher_enabled' shape mismatch: "},
      {kHhWatcherEnabledKey, "\"true\"",
       "settings 'hh_watcher_enabled' shape mismatch: invalid type: string \"true\", expected a "
       "boolean"},
      {kHhWatcherPathsKey, "[] []",
       "settings 'hh_watcher_paths' shape mismatch: trailing characters"},
      {kAnalysisMaxIterationsKey, "-1",
       "settings 'analysis_max_iterations' shape mismatch: invalid value: integer `-1`, expected "
       "u64"},
      {kAnalysisMaxIterationsKey, "2.5", "settings 'analysis_max_iterations' shape mismatch: "},
      {kAnalysisMaxIterationsKey, "1e3", "settings 'analysis_max_iterations' shape mismatch: "},
  };
  for (const auto& c : cases) {
    store(db, c.key, c.stored);
    Status read;
    // Picks the getter for the key's type and keeps only its error, so one check below serves all
    // three types.
    if (c.key == kHhWatcherPathsKey) {
      auto r = get_string_list_setting(db.db(), c.key);
      if (!r.ok()) read = r.error();
    } else if (c.key == kAnalysisMaxIterationsKey) {
      auto r = get_unsigned_setting(db.db(), c.key);
      if (!r.ok()) read = r.error();
    } else {
      auto r = get_bool_setting(db.db(), c.key);
      if (!r.ok()) read = r.error();
    }
    if (c.error.empty()) {
      EXPECT_TRUE(read.ok()) << c.stored;
    } else {
      ASSERT_FALSE(read.ok()) << c.stored;
      EXPECT_EQ(read.error().message.rfind(c.error, 0), 0u)
          << c.stored << ": " << read.error().message;
    }
  }
}

TEST(SettingsValues, DatabaseErrorsPassThroughUnchanged) {
  // A Database that was never opened makes getters and setters alike return "Database not
  // initialized" unchanged.
  Database closed;
  EXPECT_EQ(get_bool_setting(closed, kHhWatcherEnabledKey).error().message,
            "Database not initialized");
  EXPECT_EQ(set_unsigned_setting(closed, kAnalysisMaxIterationsKey, 5).error().message,
            "Database not initialized");
}

}  // namespace
}  // namespace veltraxin::persistence
