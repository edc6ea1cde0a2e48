/*
 * Imports hand history texts and folders into a temporary database and checks the ImportSummary
 * that comes back: which hands were imported, which were duplicates and which failed, each failure
 * with its text. Tournament summaries only fill the prize pool table. SQL triggers refuse chosen
 * rows or kill the process partway, and a second connection holds the write lock to test waiting.
 * The helpers turn summaries, logged warnings and stored rows into strings and id lists so that
 * runs can be compared. A folder import is fed to two sinks at once, so that the JSON written as
 * it goes can be checked against the summary the records build.
 */
#include "commands/hand_import.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/hands.h"
#include "commands/hh_watcher.h"
#include "core/log.h"
#include "json/record.h"
#include "json/writer.h"
#include "persistence/imported_hand_store.h"
#include "support/fixture_edit.h"
#include "support/pokerstars_hands.h"
#include "support/temp_database.h"
#include "support/winamax_hands.h"

namespace veltraxin::commands {
namespace {

using hand_history::PokerRoom;
using testing::kHandH1;
using testing::kHandH2;
using testing::kHandW1;
using testing::kHandW2;
using testing::TempDatabase;
using testing::with;

// Lobby id 123456. "1 000,00" uses a space between thousands and a comma before the cents, so it
// is stored as 100000 cents.
constexpr std::string_view kSummary =
    "Winamax Poker - Tournament summary : Freeroll(123456)\nPrizepool : 1 000,00 \u20ac\n";

// Builds the JSON string form, quotes and escapes included, that the summary writer emits for this
// text.
std::string quoted(const std::string& text) {
  std::string out;
  json::write_string(out, text);
  return out;
}

// When the import fails, the expectation fails and an empty summary is returned, so the
// comparisons that follow still run.
ImportSummary run(TempDatabase& t, std::vector<ImportItem> items) {
  auto summary = import_hand_history_texts(t.db(), items);
  EXPECT_TRUE(summary.ok()) << summary.error().message;
  return summary.ok() ? *summary : ImportSummary{};
}

// The warnings logged, as "target: message".
std::vector<std::string> warnings(const log::Capture& logs) {
  std::vector<std::string> out;
  // Only warnings are kept. Each is prefixed with its log target so that a test can check where it
  // came from.
  for (const auto& record : logs.records()) {
    if (record.level == log::Level::Warn) out.push_back(record.target + ": " + record.message);
  }
  return out;
}

std::vector<std::string> hand_ids(const std::vector<hand_history::ImportedHand>& hands) {
  std::vector<std::string> ids;
  // These are the site's hand numbers, not row ids, so a duplicate and its original give the same
  // entry.
  for (const auto& hand : hands) ids.push_back(hand.hand_id);
  return ids;
}

TEST(ImportPipeline, summaries_only_store_prize_pools) {
  TempDatabase t;
  // An empty list of items gives an empty summary without error.
  EXPECT_EQ(run(t, {}), ImportSummary{});
  ImportSummary summary =
      run(t, {{"s.txt", std::string(kSummary)},
              {"bad.txt", "Winamax Poker - Tournament summary : Freeroll(abc)\nPrizepool : 5\n"}});
  // Summaries add no imported, duplicate or failure entry. The one whose lobby id is "abc" is
  // dropped without a failure, and only the good summary is stored.
  EXPECT_EQ(summary, ImportSummary{});
  EXPECT_EQ(t.scalar("SELECT lobby_id || ' ' || prize_pool_cents || ' ' || currency FROM "
                     "tournament_prize_pools"),
            "123456 100000 \u20ac");
  EXPECT_EQ(t.scalar("SELECT count(*) FROM tournament_prize_pools"), "1");
  const std::string created_at = t.scalar("SELECT created_at FROM tournament_prize_pools");
  // The same lobby again updates the prize pool to 200000 cents and keeps the first row's
  // created_at.
  run(t, {{"later.txt", with(kSummary, "1 000,00", "2 000,00")}});
  EXPECT_EQ(t.scalar("SELECT prize_pool_cents || ' ' || created_at FROM tournament_prize_pools"),
            "200000 " + created_at);

  // With the table gone, the prize pool write fails. That is only logged, and the hand in the same
  // import is still stored.
  t.exec("DROP TABLE tournament_prize_pools");
  log::Capture logs;
  summary = run(t, {{"s.txt", std::string(kSummary)}, {"h.txt", std::string(kHandH1)}});
  EXPECT_EQ(hand_ids(summary.imported), std::vector<std::string>{"100"});
  auto warned = warnings(logs);
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].rfind("veltraxin_lib::commands::hands: prize-pool upsert failed for "
                            "tournament 123456: ",
                            0),
            0u)
      << warned[0];
}

TEST(ImportPipeline, new_hands_are_imported_once_and_their_opponents_seen_once) {
  TempDatabase t;
  ImportSummary first =
      run(t, {{"paste", testing::session_text({kHandH1, kHandH1})}, {"w", std::string(kHandW2)}});
  // H1 appears twice in the pasted session. The first copy is imported and the second is a
  // duplicate, reported under its own row id.
  EXPECT_EQ(hand_ids(first.imported), (std::vector<std::string>{"100", "1234567-11-1700000100"}));
  EXPECT_EQ(hand_ids(first.duplicates), std::vector<std::string>{"100"});
  EXPECT_NE(first.imported[0].id, first.duplicates[0].id);
  EXPECT_TRUE(first.failures.empty());

  ImportSummary again = run(t, {{"w", std::string(kHandW2)}});
  EXPECT_TRUE(again.imported.empty());
  EXPECT_EQ(hand_ids(again.duplicates), std::vector<std::string>{"1234567-11-1700000100"});
  // Opponents are counted once per stored hand. Duplicates, whether in the same run or in a later
  // one, add no sighting.
  EXPECT_EQ(t.scalar("SELECT group_concat(site || '/' || alias || ':' || hands_observed, ' ') "
                     "FROM (SELECT * FROM villains ORDER BY id)"),
            "pokerstars/Villain:1 winamax/Villain:1 winamax/Other:1");
}

TEST(ImportPipeline, rejected_texts_and_hands_set_aside_are_failure_entries) {
  TempDatabase t;
  const std::string refused = "winamax poker - handid: 7\nnothing else";
  const std::string ps_sat_out = with(kHandH2, "Dealt to Hero [Ah Kd]\n", "");
  const std::string wx_sat_out = with(kHandW2, "Dealt to Hero [As Ad]\n", "");
  // Text a has a lowercase header that is still sent to the Winamax parser, b matches no parser,
  // and c and d each hold a hand without hero cards after a good hand.
  ImportSummary summary = run(t, {{"a", refused},
                                  {"b", "just a note"},
                                  {"c", testing::session_text({kHandH1, ps_sat_out})},
                                  {"d", std::string(kHandW1) + "\n" + wx_sat_out}});
  EXPECT_EQ(hand_ids(summary.imported), (std::vector<std::string>{"100", "1234567-10-1700000000"}));
  // The hand id is known only when the parser got past the header. The raw text is the failing
  // hand's own piece of the source, with the session's trailing newline where one was there.
  const std::vector<HandParseFailure> expected = {
      {"a", PokerRoom::Winamax, std::nullopt,
       "Winamax parser error: Winamax hand must start with 'Winamax Poker -'", refused},
      {"b", std::nullopt, std::nullopt,
       "No registered parser recognized this hand history. Supported rooms today: PokerStars, "
       "Winamax.",
       "just a note"},
      {"c", PokerRoom::PokerStars, "101",
       "PokerStars parser error: Missing 'Dealt to' line for hero cards", ps_sat_out + "\n"},
      {"d", PokerRoom::Winamax, "1234567-11-1700000100",
       "Winamax parser error: Missing 'Dealt to' line for hero cards", wx_sat_out},
  };
  EXPECT_EQ(summary.failures, expected);
  // Field order and the room's display name in the JSON are fixed. Empty lists are written as [].
  EXPECT_EQ(write_import_summary_json(ImportSummary{{}, {}, {expected[2]}}),
            R"({"imported":[],"duplicates":[],"failures":[{"source":"c","room":"PokerStars",)"
            R"("hand_id":"101","error":"PokerStars parser error: Missing 'Dealt to' line for hero )"
            R"(cards","raw_text":)" +
                quoted(ps_sat_out + "\n") + "}]}");
}

TEST(ImportPipeline, a_hand_the_store_refuses_is_a_failure_entry_and_the_rest_are_stored) {
  TempDatabase t;
  // The trigger's RAISE message becomes the failure's error text, and the refused hand 101 does
  // not stop 100 or the Winamax hand.
  t.exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON imported_hands WHEN NEW.hand_id = '101' "
      "BEGIN SELECT RAISE(ABORT, 'hand 101 refused'); END");
  ImportSummary summary = run(t, {{"x", testing::session_text({kHandH1, kHandH2})},
                                  {"y", std::string(kHandW1)}});
  EXPECT_EQ(hand_ids(summary.imported), (std::vector<std::string>{"100", "1234567-10-1700000000"}));
  ASSERT_EQ(summary.failures.size(), 1u);
  const HandParseFailure& failure = summary.failures[0];
  EXPECT_EQ(failure.source, "x");
  EXPECT_EQ(failure.room, PokerRoom::PokerStars);
  EXPECT_EQ(failure.hand_id, "101");
  EXPECT_EQ(failure.error, "hand 101 refused");
  EXPECT_NE(failure.raw_text.find("PokerStars Hand #101"), std::string::npos);
  EXPECT_EQ(t.scalar("SELECT group_concat(hand_id) FROM imported_hands"),
            "100,1234567-10-1700000000");
}

TEST(ImportPipeline, a_refused_sighting_takes_its_hand_back_until_a_later_import_stores_it_whole) {
  TempDatabase t;
  // The third hand's second opponent is refused, after its first one.
  t.exec("CREATE TRIGGER refuse AFTER INSERT ON villains WHEN NEW.alias = 'Mid' "
         "BEGIN SELECT RAISE(ABORT, 'Mid refused'); END");
  const std::vector<ImportItem> items = {
      {"x", testing::session_text({kHandH1, testing::kHandH3, kHandH2})}};
  ImportSummary first = run(t, items);
  EXPECT_EQ(hand_ids(first.imported), (std::vector<std::string>{"100", "101"}));
  ASSERT_EQ(first.failures.size(), 1u);
  EXPECT_EQ(first.failures[0].hand_id, "102");
  EXPECT_EQ(first.failures[0].error, "Mid refused");
  EXPECT_EQ(t.scalar("SELECT group_concat(hand_id) FROM imported_hands"), "100,101");
  // Hand 102's row and its first opponent, whose row the trigger let in, are both gone. Only
  // Villain's two sightings from hands 100 and 101 remain.
  EXPECT_EQ(t.scalar("SELECT group_concat(alias || ':' || hands_observed) FROM villains"),
            "Villain:2");

  t.exec("DROP TRIGGER refuse");
  ImportSummary again = run(t, items);
  EXPECT_EQ(hand_ids(again.imported), std::vector<std::string>{"102"});
  // The earlier hands are duplicates and are not counted again: Villain stays at 2 while 102 adds
  // Mid and Shorty once each.
  EXPECT_EQ(hand_ids(again.duplicates), (std::vector<std::string>{"100", "101"}));
  EXPECT_TRUE(again.failures.empty());
  EXPECT_EQ(t.scalar("SELECT group_concat(alias || ':' || hands_observed, ' ') "
                     "FROM (SELECT * FROM villains ORDER BY alias)"),
            "Mid:1 Shorty:1 Villain:2");
}

// Everything stored of the hands: their rows, and their opponents with what
// their sightings counted.
std::string stored_hands(TempDatabase& t) {
  // quote() keeps NULLs and types apart, and created_at is included, so any rewrite of a stored
  // row changes the string.
  return t.scalar(
             "SELECT group_concat(quote(id) || quote(raw_text) || quote(hand_json) || "
             "quote(parse_warnings_json) || quote(created_at), ' ') FROM "
             "(SELECT * FROM imported_hands ORDER BY id)") +
         " / " +
         t.scalar(
             "SELECT group_concat(alias || ':' || hands_observed || ':' || first_seen || "
             "':' || last_seen, ' ') FROM (SELECT * FROM villains ORDER BY id)");
}

// A hand stored whole never changes: the same hand again with anything
// written after it is a duplicate, whatever that would add to the hand.
TEST(ImportPipeline, a_hand_stored_whole_stays_as_it_is_whatever_follows_it_later) {
  // Each ending is text that could be read as part of the hand: a trailer, chat, an extra seat, a
  // collect line, a pot line.
  const std::string_view endings[] = {
      "\n\nThis file was exported by a tracker",
      "\nPlayer1 said, \"gg\"",
      "\nSeat 9: Intruder (button) showed [Ah Ad] and won ($500)",
      "\nHero collected $100 from pot",
      "\nTotal pot $999 | Rake $0",
  };
  for (const std::string_view hand : {kHandH1, kHandW1}) {
    for (const std::string_view ending : endings) {
      SCOPED_TRACE(std::string(hand.substr(0, 10)) + " then" + std::string(ending));
      TempDatabase t;
      ASSERT_EQ(run(t, {{"x", testing::session_text({hand})}}).imported.size(), 1u);
      const std::string before = stored_hands(t);

      ImportSummary again = run(t, {{"x", std::string(hand) + std::string(ending) + "\n"}});
      EXPECT_TRUE(again.imported.empty());
      EXPECT_EQ(again.duplicates.size(), 1u);
      // The duplicate rewrites nothing, so the row's text, values and time, and every opponent's
      // counts and times, stay as they were.
      EXPECT_EQ(stored_hands(t), before);
    }
  }
}

// Only the watcher completes a hand it took before its end. An import finds
// the cut row a duplicate and leaves it to the watcher, and a text holding a
// cut copy of a hand and then the whole hand imports the hand once.
TEST(ImportPipeline, an_import_completes_no_stored_hand) {
  TempDatabase t;
  const std::string whole(kHandH1);
  // rfind gives the start of "($0.24)", and adding 4 keeps "($0.", so the text is cut partway
  // through a line. capture_new_hands with settled set stores this cut text as hand 100.
  const std::string cut = whole.substr(0, whole.rfind("($0.24)") + 4);
  ASSERT_EQ(
      capture_new_hands(t.db(), CaptureRequest{cut, /*settled=*/true, nullptr}).new_hands.size(),
      1u);
  const std::string cut_row = t.scalar("SELECT id || ' ' || raw_text FROM imported_hands");

  ImportSummary file = run(t, {{"x", testing::session_text({kHandH1, kHandH2})}});
  EXPECT_EQ(hand_ids(file.imported), std::vector<std::string>{"101"});
  EXPECT_EQ(hand_ids(file.duplicates), std::vector<std::string>{"100"});
  // The import leaves the cut row untouched, id and text alike, even though the file holds the
  // whole hand.
  EXPECT_EQ(t.scalar("SELECT id || ' ' || raw_text FROM imported_hands WHERE hand_id = '100'"),
            cut_row);

  TempDatabase fresh;
  // This copy ends before the summary's board line. The whole hand follows it in the same text.
  const std::string summary_cut = whole.substr(0, whole.find("Board ["));
  ImportSummary both = run(fresh, {{"x", testing::session_text({summary_cut, kHandH1})}});
  EXPECT_EQ(hand_ids(both.imported), std::vector<std::string>{"100"});
  EXPECT_EQ(hand_ids(both.duplicates), std::vector<std::string>{"100"});
  EXPECT_EQ(fresh.scalar("SELECT COUNT(*) FROM imported_hands"), "1");
}

// A hand's row and its opponents, without what differs from one import to
// the next (the row id, the times it and its opponents were stored).
std::string hand_values(TempDatabase& t) {
  // The row id, created_at and the id inside hand_json are left out, so rows stored by different
  // imports compare equal.
  return t.scalar(
             "SELECT group_concat(room || hand_id || hero_name || played_at || "
             "ifnull(table_name, '-') || import_status || parser_version || raw_text || "
             "json_remove(hand_json, '$.id') || parse_warnings_json, ' ') FROM imported_hands") +
         " / " +
         t.scalar(
             "SELECT group_concat(site || alias || hands_observed, ' ') FROM "
             "(SELECT * FROM villains ORDER BY alias)");
}

// Text after a hand's blank line is no part of the hand: another room's
// hands there are reported, and the hand is stored as it is alone.
TEST(ImportPipeline, another_rooms_hands_after_a_hand_are_reported_and_the_hand_stored_as_alone) {
  TempDatabase alone;
  ASSERT_EQ(run(alone, {{"x", std::string(kHandH1) + "\n\n"}}).imported.size(), 1u);

  TempDatabase t;
  const std::string winamax = testing::session_text({testing::kHandW3Tournament, kHandW1});
  // The hand is followed by two Winamax hands after its blank line.
  ImportSummary summary = run(t, {{"x", std::string(kHandH1) + "\n\n" + winamax}});
  EXPECT_EQ(hand_ids(summary.imported), std::vector<std::string>{"100"});
  const std::string error =
      "PokerStars parser error: PokerStars hand must start with 'PokerStars Hand #'";
  // Each Winamax hand is a failure carrying the PokerStars parser's error. Its room is Winamax, no
  // hand id is given, and its raw text ends with a newline.
  EXPECT_EQ(summary.failures,
            (std::vector<HandParseFailure>{
                {"x", PokerRoom::Winamax, std::nullopt, error,
                 std::string(testing::kHandW3Tournament) + "\n"},
                {"x", PokerRoom::Winamax, std::nullopt, error, std::string(kHandW1) + "\n"}}));
  // The stored PokerStars hand is the same as when it was imported alone, with no Winamax text in
  // its row.
  EXPECT_EQ(hand_values(t), hand_values(alone));
  EXPECT_EQ(t.scalar("SELECT count(*) FROM imported_hands WHERE raw_text LIKE '%Winamax%'"), "0");
}

TEST(ImportPipeline, a_text_no_parser_takes_is_quoted_back_cut_short) {
  TempDatabase t;
  // A 5000-character text that no parser takes is quoted back as its first 200 characters followed
  // by one ellipsis character.
  const std::string note(5000, 'x');
  ImportSummary summary = run(t, {{"paste", note}});
  ASSERT_EQ(summary.failures.size(), 1u);
  EXPECT_EQ(summary.failures[0].raw_text, std::string(200, 'x') + "\u2026");
}

// Kills this process from inside a statement, as a crash or `kill -9` would.
void die(sqlite3_context*, int, sqlite3_value**) {
  // SIGKILL cannot be caught, so the process ends with the open transaction never committed.
  std::raise(SIGKILL);
}

// EXPECT_EXIT runs killed_import in a child process. The parent's database is changed only by what
// the child committed.
TEST(ImportPipelineDeathTest, an_import_killed_part_way_is_stored_whole_by_the_next_run) {
  TempDatabase t;
  // The third hand's second opponent is where the import dies.
  t.exec("CREATE TRIGGER crash AFTER INSERT ON villains WHEN NEW.alias = 'Mid' "
         "BEGIN SELECT die(); END");
  const std::vector<ImportItem> items = {
      {"x", testing::session_text({kHandH1, kHandH2, testing::kHandH3})}};
  auto killed_import = [&] {
    persistence::Database db;
    // _Exit(1) on a failed open, and _Exit(0) if the import returns, are both exit codes rather
    // than a kill, so either would fail the expectation.
    if (!db.open(t.file())) std::_Exit(1);
    (void)db.with_connection([](sqlite3* connection) -> Status {
      // The die function is registered on the child's own connection, since the trigger calls it
      // by name.
      sqlite3_create_function(connection, "die", 0, SQLITE_UTF8, nullptr, die, nullptr, nullptr);
      return {};
    });
    (void)import_hand_history_texts(db, items);
    std::_Exit(0);
  };
  EXPECT_EXIT(killed_import(), ::testing::KilledBySignal(SIGKILL), "");

  t.exec("DROP TRIGGER crash");
  ImportSummary again = run(t, items);
  // All three hands are new and none is a duplicate, so nothing the killed run wrote survived.
  EXPECT_EQ(hand_ids(again.imported), (std::vector<std::string>{"100", "101", "102"}));
  EXPECT_TRUE(again.duplicates.empty());
  EXPECT_EQ(t.scalar("SELECT group_concat(alias || ':' || hands_observed, ' ') "
                     "FROM (SELECT * FROM villains ORDER BY alias)"),
            "Mid:1 Shorty:1 Villain:2");
}

TEST(ImportPipeline, an_import_waits_for_another_writer_instead_of_failing) {
  using namespace std::chrono_literals;
  TempDatabase t;
  // Another process on the same file, in the middle of its own write.
  persistence::Database other;
  ASSERT_TRUE(other.open(t.file()).ok());
  // BEGIN IMMEDIATE takes the write lock on the file before the import starts.
  ASSERT_TRUE(testing::exec_sql(other, "BEGIN IMMEDIATE").ok());
  // The other writer keeps the lock for several of the import's short tries,
  // so the import must wait and try again.
  std::thread writer([&] {
    // 400 ms is longer than one short try, so the import must retry rather than give up at its
    // first busy answer.
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(testing::exec_sql(other, "COMMIT").ok());
  });
  auto summary = import_hand_history_texts(t.db(), {{"x", testing::session_text({kHandH1, kHandH2})}});
  writer.join();
  ASSERT_TRUE(summary.ok()) << summary.error().message;
  EXPECT_EQ(hand_ids(summary->imported), (std::vector<std::string>{"100", "101"}));
  // Villain appears in both hands and is counted twice, which shows the opponent writes also got
  // through after the wait.
  EXPECT_EQ(t.scalar("SELECT hands_observed FROM villains WHERE alias = 'Villain'"), "2");
}

// Hands the same outcomes to two sinks, in the same order.
class BothSinks final : public ImportSink {
 public:
  // Holds references only. Both sinks must outlive this object.
  BothSinks(ImportSink& first, ImportSink& second) : first_(first), second_(second) {}
  void imported(hand_history::ImportedHand hand) override {
    // The first sink gets a copy and the second gets the moved value, so both see the same outcome
    // in the same call order.
    first_.imported(hand);
    second_.imported(std::move(hand));
  }
  void duplicate(hand_history::ImportedHand hand) override {
    first_.duplicate(hand);
    second_.duplicate(std::move(hand));
  }
  void failed(HandParseFailure failure) override {
    first_.failed(failure);
    second_.failed(std::move(failure));
  }
  void unreadable_file(HandParseFailure failure) override {
    first_.unreadable_file(failure);
    second_.unreadable_file(std::move(failure));
  }

 private:
  ImportSink& first_;
  ImportSink& second_;
};

// The answer a folder import writes as it goes is byte for byte the record
// form of the summary the records make of the same import: every list in
// its order, the unreadable files' failures first, and no stray comma where
// a list is empty. The store refuses hand 101 in every case.
TEST(ImportPipeline, a_written_summary_is_the_record_form_of_the_kept_one) {
  const std::string ps_sat_out = with(kHandH2, "Dealt to Hero [Ah Kd]\n", "");
  const std::string wx_sat_out = with(kHandW2, "Dealt to Hero [As Ad]\n", "");
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // name and bytes
    std::vector<std::string> imported;                       // hand ids
    std::vector<std::string> duplicates;
    std::vector<std::string> failure_sources;
  };
  const std::vector<Case> cases = {
      {"an empty folder", {}, {}, {}, {}},
      {"only unreadable files",
       {{"a.txt", "\xFF\xFE not text"}, {"b.log", "Dealt to Jos\xE9"}},
       {},
       {},
       {"a.txt", "b.log"}},
      {"only a text no parser takes", {{"note.txt", "just a note"}}, {}, {}, {"note.txt"}},
      {"one of each",
       {{"a-session.txt", testing::session_text({kHandH1, kHandH1, ps_sat_out})},
        {"b-broken.txt", "\xFF\xFE not text"},
        {"c-note.txt", "just a note"},
        {"d-winamax.hh", std::string(kHandW1) + "\n" + wx_sat_out},
        {"e-refused.txt", std::string(kHandH2)},
        {"f-again.txt", std::string(kHandW1)},
        {"z-broken.log", "Dealt to Jos\xE9"}},
       {"100", "1234567-10-1700000000"},
       {"100", "1234567-10-1700000000"},
       // The refused hand is reported when its transaction is stored, after
       // the failures of the texts read before then.
       {"b-broken.txt", "z-broken.log", "a-session.txt", "c-note.txt", "d-winamax.hh",
        "e-refused.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDatabase t;
    t.exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON imported_hands WHEN NEW.hand_id = '101' "
        "BEGIN SELECT RAISE(ABORT, 'hand 101 refused'); END");
    testing::TempFolder folder;
    for (const auto& [name, bytes] : c.files) {
      // Files are written in binary so that the bytes reach the import exactly as listed.
      std::ofstream(folder.path() / name, std::ios::binary) << bytes;
    }
    ImportSummaryRecords records;
    ImportSummaryJson written;
    BothSinks both(records, written);
    ASSERT_TRUE(import_hand_history_folder(t.db(), folder.path().string(), both).ok());
    const ImportSummary summary = std::move(records).take_summary();
    // The text written during the import must match, byte for byte, the JSON of the summary built
    // from the same outcomes.
    EXPECT_EQ(std::move(written).take_text(), json::to_text(summary));

    EXPECT_EQ(hand_ids(summary.imported), c.imported);
    EXPECT_EQ(hand_ids(summary.duplicates), c.duplicates);
    std::vector<std::string> sources;
    for (const HandParseFailure& failure : summary.failures) {
      // Only the file name is compared, since a failure's source holds the path inside the
      // temporary folder.
      sources.push_back(std::filesystem::path(failure.source).filename().string());
    }
    EXPECT_EQ(sources, c.failure_sources);
  }
}

}  // namespace
}  // namespace veltraxin::commands
