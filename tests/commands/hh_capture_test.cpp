#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/hh_watcher.h"
#include "core/log.h"
#include "support/pokerstars_hands.h"
#include "support/temp_database.h"
#include "support/winamax_hands.h"

namespace veltraxin::commands {
namespace {

using testing::TempDatabase;

std::vector<std::string> warnings(const log::Capture& logs) {
  std::vector<std::string> out;
  for (const auto& record : logs.records()) {
    if (record.level == log::Level::Warn) out.push_back(record.target + ": " + record.message);
  }
  return out;
}

TEST(HandCapture, new_hands_record_their_opponents_once) {
  TempDatabase t;
  FileCapture first = capture_new_hands(t.db(), testing::kHandH1);
  EXPECT_EQ(first.new_hands.size(), 1u);
  EXPECT_EQ(first.error, std::nullopt);
  EXPECT_EQ(capture_new_hands(t.db(), testing::kHandW2).new_hands.size(), 1u);
  // The file read again with one more hand: only that hand's opponent counts.
  FileCapture again =
      capture_new_hands(t.db(), testing::session_text({testing::kHandH1, testing::kHandH2}));
  EXPECT_EQ(again.new_hands.size(), 1u);
  EXPECT_EQ(t.scalar("SELECT group_concat(site || '/' || alias || ':' || hands_observed, ' ') "
                     "FROM (SELECT * FROM villains ORDER BY id)"),
            "pokerstars/Villain:2 winamax/Villain:1 winamax/Other:1");
}

TEST(HandCapture, a_failed_sighting_is_logged_and_the_hand_still_announced) {
  TempDatabase t;
  t.exec("DROP TABLE villain_stats");
  t.exec("DROP TABLE villains");
  log::Capture logs;
  FileCapture captured = capture_new_hands(t.db(), testing::kHandW1);
  EXPECT_EQ(captured.new_hands.size(), 1u);
  EXPECT_EQ(captured.error, std::nullopt);
  auto warned = warnings(logs);
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].rfind("veltraxin_lib::hand_history::watcher: villain aggregator (watcher) "
                            "failed for hand 1234567-10-1700000000: ",
                            0),
            0u)
      << warned[0];
}

}  // namespace
}  // namespace veltraxin::commands
