/*
 * Tests the raw setting rows in app_settings. A missing key reads as an empty optional. An upsert
 * inserts or overwrites a single row and its update time. A value stored as a blob fails the read
 * with the column error. Threads writing through one database lose no row.
 */
#include "persistence/settings_store.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/temp_database.h"

namespace veltraxin::persistence {
namespace {

using testing::TempDatabase;

TEST(SettingRows, AbsentThenWrittenThenOverwrittenInOneRow) {
  TempDatabase database;
  EXPECT_FALSE(select_setting_value(database.db(), "k")->has_value());
  ASSERT_TRUE(upsert_setting_value(database.db(), "k", "1", "t1").ok());
  EXPECT_EQ(**select_setting_value(database.db(), "k"), "1");
  ASSERT_TRUE(upsert_setting_value(database.db(), "k", "2", "t2").ok());
  EXPECT_EQ(**select_setting_value(database.db(), "k"), "2");
  // The row count and updated_at are joined into one scalar: "1t2" means a single row carrying the
  // second write's time.
  EXPECT_EQ(database.scalar("SELECT COUNT(*) || updated_at FROM app_settings"), "1t2");
}

TEST(SettingRows, ValueOfAnotherStorageClassFailsTheRead) {
  TempDatabase database;
  // A blob in the value column fails the read instead of converting to text.
  database.exec("INSERT INTO app_settings VALUES ('k', x'05', 't')");
  auto read = select_setting_value(database.db(), "k");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message, "Invalid column type Blob at index: 0, name: value");
}

TEST(SettingRows, ConcurrentWritersLoseNothing) {
  TempDatabase database;
  constexpr int kThreads = 8;
  constexpr int kWrites = 50;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kWrites; ++i) {
        std::string key = "key-" + std::to_string(t) + "-" + std::to_string(i);
        EXPECT_TRUE(upsert_setting_value(database.db(), key, std::to_string(i), "t").ok());
        EXPECT_TRUE(upsert_setting_value(database.db(), "shared", key, "t").ok());
        EXPECT_TRUE(select_setting_value(database.db(), key).ok());
      }
    });
  }
  for (auto& writer : writers) writer.join();
  // Each thread writes 50 distinct keys, and all threads also overwrite one "shared" key: 8 × 50 +
  // 1 = 401 rows.
  EXPECT_EQ(database.scalar("SELECT COUNT(*) FROM app_settings"),
            std::to_string(kThreads * kWrites + 1));
  for (int t = 0; t < kThreads; ++t) {
    // Each thread's last key was written with i = 49, so its value must read back as "49".
    EXPECT_EQ(**select_setting_value(database.db(), "key-" + std::to_string(t) + "-49"), "49");
  }
}

}  // namespace
}  // namespace veltraxin::persistence
