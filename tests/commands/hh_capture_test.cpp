#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/hh_watcher.h"
#include "core/log.h"
#include "support/fixture_edit.h"
#include "support/pokerstars_hands.h"
#include "support/temp_database.h"
#include "support/winamax_hands.h"

namespace veltraxin::commands {
namespace {

using testing::TempDatabase;
using testing::with;

std::vector<std::string> warnings(const log::Capture& logs) {
  std::vector<std::string> out;
  for (const auto& record : logs.records()) {
    if (record.level == log::Level::Warn) out.push_back(record.target + ": " + record.message);
  }
  return out;
}

// A file's text as the watcher hands it over after the quiet period.
FileCapture capture(TempDatabase& t, std::string_view text, bool settled = false) {
  return capture_new_hands(t.db(), CaptureRequest{text, settled, nullptr});
}

TEST(HandCapture, new_hands_record_their_opponents_once) {
  TempDatabase t;
  FileCapture first = capture(t, testing::session_text({testing::kHandH1}));
  EXPECT_EQ(first.new_hands.size(), 1u);
  EXPECT_EQ(first.error, std::nullopt);
  EXPECT_EQ(capture(t, testing::session_text({testing::kHandW2})).new_hands.size(), 1u);
  // The file read again with one more hand: only that hand's opponent counts.
  FileCapture again = capture(t, testing::session_text({testing::kHandH1, testing::kHandH2}));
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
  FileCapture captured = capture(t, testing::kHandW1, /*settled=*/true);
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

TEST(HandCapture, finished_hands_end_at_the_last_blank_line) {
  struct Case {
    std::string_view text, finished;
  };
  const Case cases[] = {
      {"", ""},
      {"hand a\n\nhand b\n\n", "hand a\n\nhand b\n\n"},
      {"hand a\r\n\r\nhand b\r\n\r\n  \t", "hand a\r\n\r\nhand b\r\n\r\n  \t"},
      {"hand a\n\nhand b\nstill writ", "hand a\n\n"},
      {"hand a\n\nhand b\n", "hand a\n\n"},
      {"hand a\n \nhand b", "hand a\n \n"},
      {"hand a\n", ""},
      {"\n\nhand a", "\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(finished_hands_text(c.text), c.finished) << c.text;
}

TEST(HandCapture, a_hand_still_being_written_waits_until_finished_or_settled) {
  TempDatabase t;
  const std::string h1(testing::kHandH1);
  const std::string no_summary = h1.substr(0, h1.find("*** SUMMARY ***"));
  const std::string finished = testing::session_text({testing::kHandW1});
  for (const std::string& text : {finished + std::string(testing::kHandW2), no_summary}) {
    FileCapture early = capture(t, text);
    EXPECT_TRUE(early.unfinished_hand);
    EXPECT_EQ(early.error, std::nullopt);
  }
  EXPECT_EQ(t.scalar("SELECT group_concat(hand_id) FROM imported_hands"), "1234567-10-1700000000");

  // Finished: the hand is stored whole, with its summary.
  FileCapture done = capture(t, finished + testing::session_text({testing::kHandW2}));
  EXPECT_FALSE(done.unfinished_hand);
  EXPECT_EQ(done.new_hands.size(), 1u);
  EXPECT_EQ(t.scalar("SELECT instr(parse_warnings_json, 'Summary total pot') FROM "
                     "imported_hands WHERE hand_id = '1234567-11-1700000100'"),
            "0");
  // A file left quiet for the settle period gives its last hand as it stands.
  FileCapture settled = capture(t, h1, /*settled=*/true);
  EXPECT_FALSE(settled.unfinished_hand);
  EXPECT_EQ(settled.new_hands.size(), 1u);
}

TEST(HandCapture, hands_that_do_not_read_are_the_files_problem_and_the_others_are_stored) {
  TempDatabase t;
  const std::string sat_out = with(testing::kHandH2, "Dealt to Hero [Ah Kd]\n", "");
  FileCapture captured = capture(
      t, testing::session_text({testing::kHandH1, sat_out, testing::kHandH3}));
  EXPECT_EQ(captured.new_hands.size(), 2u);
  EXPECT_EQ(captured.error,
            "parse 101: PokerStars parser error: Missing 'Dealt to' line for hero cards");
  EXPECT_EQ(t.scalar("SELECT group_concat(hand_id) FROM imported_hands"), "100,102");

  // A text of a known room that its parser refuses whole is a problem too; a
  // text of no room (notes, a tournament summary) is not.
  EXPECT_EQ(capture(t, "POKERSTARS HAND #1: x\n\n").error.value_or("").rfind("parse: ", 0), 0u);
  for (std::string_view other :
       {"my notes\n\n",
        "Winamax Poker - Tournament summary : Freeroll(1)\nPrizepool : 5\u20ac\n\n"}) {
    FileCapture none = capture(t, other);
    EXPECT_EQ(none.error, std::nullopt) << other;
    EXPECT_TRUE(none.new_hands.empty());
  }
}

TEST(HandCapture, a_store_error_names_the_hand_and_the_next_hands_are_still_stored) {
  TempDatabase t;
  t.exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON imported_hands WHEN NEW.hand_id = '100' "
      "BEGIN SELECT RAISE(ABORT, 'hand 100 refused'); END");
  FileCapture captured = capture(t, testing::session_text({testing::kHandH1, testing::kHandH2}));
  EXPECT_EQ(captured.new_hands.size(), 1u);
  EXPECT_EQ(captured.error, "insert 100: hand 100 refused");
  EXPECT_EQ(t.scalar("SELECT group_concat(hand_id) FROM imported_hands"), "101");
}

}  // namespace
}  // namespace veltraxin::commands
