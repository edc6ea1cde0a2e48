#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/hh_watcher.h"
#include "support/fixture_edit.h"
#include "support/pokerstars_hands.h"
#include "support/temp_database.h"
#include "support/winamax_hands.h"

namespace veltraxin::commands {
namespace {

using testing::TempDatabase;
using testing::with;

// A file's text as the watcher hands it over after the quiet period, with
// the hands the watcher took before their end.
FileCapture capture(TempDatabase& t, std::string_view text, bool settled = false,
                    persistence::HandsStoredEarly* stored_early = nullptr) {
  return capture_new_hands(t.db(), CaptureRequest{text, settled, nullptr, stored_early});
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

TEST(HandCapture, a_refused_sighting_takes_its_hand_back_and_is_the_files_problem) {
  TempDatabase t;
  t.exec("CREATE TRIGGER refuse AFTER INSERT ON villains WHEN NEW.alias = 'Mid' "
         "BEGIN SELECT RAISE(ABORT, 'Mid refused'); END");
  const std::string file = testing::session_text({testing::kHandH3, testing::kHandH1});
  FileCapture captured = capture(t, file);
  EXPECT_EQ(captured.new_hands.size(), 1u);
  EXPECT_EQ(captured.error, "insert 102: Mid refused");
  EXPECT_EQ(t.scalar("SELECT group_concat(hand_id) FROM imported_hands"), "100");
  EXPECT_EQ(t.scalar("SELECT group_concat(alias) FROM villains"), "Villain");

  // The next read of the file stores the hand with all of its opponents.
  t.exec("DROP TRIGGER refuse");
  FileCapture again = capture(t, file);
  EXPECT_EQ(again.new_hands.size(), 1u);
  EXPECT_EQ(again.error, std::nullopt);
  EXPECT_EQ(t.scalar("SELECT group_concat(alias || ':' || hands_observed, ' ') "
                     "FROM (SELECT * FROM villains ORDER BY alias)"),
            "Mid:1 Shorty:1 Villain:1");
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
  // A file left quiet for the settle period gives a last hand that reached
  // its summary without its closing blank line; one that stopped before its
  // summary stays held back however long the file is quiet.
  FileCapture paused = capture(t, no_summary, /*settled=*/true);
  EXPECT_TRUE(paused.unfinished_hand);
  EXPECT_TRUE(paused.new_hands.empty());
  EXPECT_EQ(paused.error, std::nullopt);
  FileCapture settled = capture(t, h1, /*settled=*/true);
  EXPECT_FALSE(settled.unfinished_hand);
  EXPECT_EQ(settled.new_hands.size(), 1u);
  EXPECT_EQ(t.scalar("SELECT instr(parse_warnings_json, 'Summary total pot') FROM "
                     "imported_hands WHERE hand_id = '100'"),
            "0");
}

// A client that paused inside a hand's summary for longer than the settle
// period had the hand stored without its end. When the rest comes, the row
// is completed in place: one row, its id kept with what refers to it, the
// whole text and its pot, each opponent counted once. Any other repeat of
// the hand, the whole hand with more after it too, stays a duplicate that
// changes nothing.
TEST(HandCapture, a_hand_stored_with_a_cut_summary_is_completed_in_place) {
  struct Cut {
    std::string_view hand;
    std::string_view after;  // the text the client wrote last before its pause
    std::string_view hand_id;
    std::string_view opponents;
  };
  const Cut cuts[] = {
      {testing::kHandH3, "*** SUMMARY ***\n", "102", "Mid:1 Shorty:1"},
      {testing::kHandW2, "*** SUMMARY ***\n", "1234567-11-1700000100", "Other:1 Villain:1"},
      {testing::kHandH3, "and lost with a pa", "102", "Mid:1 Shorty:1"},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(std::string(cut.hand_id) + " cut after " + std::string(cut.after));
    TempDatabase t;
    persistence::HandsStoredEarly early;
    const std::string whole(cut.hand);
    const std::size_t at = whole.rfind(cut.after);
    ASSERT_NE(at, std::string::npos);
    const std::string part = whole.substr(0, at + cut.after.size());
    ASSERT_EQ(capture(t, part, /*settled=*/true, &early).new_hands.size(), 1u);
    EXPECT_EQ(early.size(), 1u);
    const std::string id = t.scalar("SELECT id FROM imported_hands");
    t.exec(
        "INSERT INTO analysis_results (imported_hand_id, kind, status_json, started_at, "
        "updated_at) VALUES ('" +
        id + "', 'complete', '{}', 't', 't')");

    FileCapture rest = capture(t, testing::session_text({cut.hand}), false, &early);
    EXPECT_TRUE(rest.new_hands.empty());
    EXPECT_TRUE(early.empty());
    EXPECT_EQ(rest.error, std::nullopt);
    auto stored_row = [&] {
      std::string text = t.scalar("SELECT raw_text FROM imported_hands");
      while (!text.empty() && text.back() == '\n') text.pop_back();
      return t.scalar(
                 "SELECT COUNT(*) || ' ' || id || ' ' || json_extract(hand_json, '$.id') || "
                 "' ' || ifnull(json_extract(hand_json, '$.result.total_pot'), 'no pot') "
                 "FROM imported_hands") +
             (text == whole ? " whole" : " cut");
    };
    const std::string completed = stored_row();
    EXPECT_EQ(completed.substr(0, 2 + 2 * (id.size() + 1)), "1 " + id + " " + id + " ");
    EXPECT_EQ(completed.find("no pot"), std::string::npos) << completed;
    EXPECT_TRUE(completed.ends_with(" whole")) << completed;
    EXPECT_EQ(t.scalar("SELECT group_concat(alias || ':' || hands_observed, ' ') "
                       "FROM (SELECT * FROM villains ORDER BY alias)"),
              cut.opponents);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM analysis_results"), "1");

    // The cut text again, the hand with another ending or with more after
    // it: duplicates.
    EXPECT_TRUE(capture(t, part, /*settled=*/true, &early).new_hands.empty());
    const std::string other_end = whole.substr(0, whole.size() - 1) + "X";
    EXPECT_TRUE(capture(t, testing::session_text({other_end}), false, &early).new_hands.empty());
    EXPECT_TRUE(capture(t, whole + "\nHero collected $100 from pot", /*settled=*/true, &early)
                    .new_hands.empty());
    EXPECT_EQ(stored_row(), completed);
    EXPECT_EQ(t.scalar("SELECT group_concat(alias || ':' || hands_observed, ' ') "
                       "FROM (SELECT * FROM villains ORDER BY alias)"),
              cut.opponents);
  }
}

// The watcher completes only the hand it took before its end: a hand it took
// whole, or one whose closing blank line came after it was taken, stays as
// it is when its file comes back with more written after it.
TEST(HandCapture, a_hand_taken_whole_stays_as_it_is_whatever_follows_it_later) {
  const std::string more = "\nHero collected $100 from pot\nTotal pot $999 | Rake $0";
  for (const std::string_view hand : {testing::kHandH1, testing::kHandW1}) {
    SCOPED_TRACE(std::string(hand.substr(0, 10)));
    TempDatabase t;
    persistence::HandsStoredEarly early;
    auto stored = [&] {
      return t.scalar(
                 "SELECT COUNT(*) || ' ' || id || ' ' || raw_text || ' ' || hand_json FROM "
                 "imported_hands") +
             t.scalar("SELECT group_concat(alias || ':' || hands_observed, ' ') FROM villains");
    };
    ASSERT_EQ(capture(t, testing::session_text({hand}), false, &early).new_hands.size(), 1u);
    const std::string whole = stored();
    EXPECT_TRUE(capture(t, std::string(hand) + more, /*settled=*/true, &early).new_hands.empty());
    EXPECT_EQ(stored(), whole);
    EXPECT_TRUE(early.empty());

    // Taken at the settle period without its blank line, which came later.
    TempDatabase u;
    persistence::HandsStoredEarly later;
    ASSERT_EQ(capture(u, hand, /*settled=*/true, &later).new_hands.size(), 1u);
    EXPECT_EQ(later.size(), 1u);
    EXPECT_TRUE(capture(u, testing::session_text({hand}), false, &later).new_hands.empty());
    EXPECT_TRUE(later.empty());
    const std::string taken = u.scalar("SELECT raw_text || hand_json FROM imported_hands");
    EXPECT_TRUE(capture(u, std::string(hand) + more, /*settled=*/true, &later).new_hands.empty());
    EXPECT_EQ(u.scalar("SELECT raw_text || hand_json FROM imported_hands"), taken);
  }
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

// A watched file with another room's hands after a hand's blank line: the
// hand is stored as it is alone and the others are the file's problem.
TEST(HandCapture, another_rooms_hands_after_a_hand_are_the_files_problem) {
  TempDatabase alone;
  ASSERT_EQ(capture(alone, testing::session_text({testing::kHandH1})).new_hands.size(), 1u);
  const std::string row = "SELECT raw_text || json_remove(hand_json, '$.id') FROM imported_hands";

  TempDatabase t;
  FileCapture captured = capture(
      t, testing::session_text({testing::kHandH1, testing::kHandW3Tournament, testing::kHandW1}));
  EXPECT_EQ(captured.new_hands.size(), 1u);
  EXPECT_EQ(captured.error,
            "parse ?: PokerStars parser error: PokerStars hand must start with 'PokerStars Hand "
            "#'");
  EXPECT_EQ(t.scalar(row), alone.scalar(row));
  EXPECT_EQ(t.scalar("SELECT count(*) FROM imported_hands"), "1");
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
