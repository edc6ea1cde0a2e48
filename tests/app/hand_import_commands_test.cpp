/*
 * Drives the hand-import commands through AppFixture::call with JSON argument text, then checks
 * both the answered JSON and what reached the database through the persistence stores. Small
 * helpers write raw bytes to disk, quote text as a JSON string, and pull one field out of each
 * entry of a summary list. The tests cover listing stored hands, importing pasted text, reading
 * one file, walking a folder, refusing special or oversized files, and cutting long paths short in
 * errors. A single pasted text or folder walk answers with one summary of imported, duplicate and
 * failed entries. A file or folder that cannot be opened at all fails the whole call instead.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/hand_import.h"
#include "hand_history/pokerstars.h"
#include "json/record.h"
#include "json/text_reader.h"
#include "json/value.h"
#include "json/writer.h"
#include "persistence/imported_hand_store.h"
#include "persistence/tournament_store.h"
#include "persistence/villain_store.h"
#include "support/app_fixture.h"
#include "support/fixture_edit.h"
#include "support/pokerstars_hands.h"
#include "support/temp_database.h"
#include "support/winamax_hands.h"

namespace veltraxin::app {
namespace {

TEST(HandListingCall, lists_stored_hands_newest_played_first) {
  testing::AppFixture fixture;
  // With nothing stored, the listing is an empty JSON array.
  EXPECT_EQ(fixture.call("list_imported_hands", "{}").json, "[]");

  auto h1 = hand_history::parse_pokerstars_hand(testing::kHandH1);
  auto h2 = hand_history::parse_pokerstars_hand(testing::kHandH2);
  ASSERT_TRUE(h1.ok() && h2.ok());
  ASSERT_TRUE(persistence::save_imported_hand(*fixture.state.database, *h1).value());
  ASSERT_TRUE(persistence::save_imported_hand(*fixture.state.database, *h2).value());

  Answer answer = fixture.call("list_imported_hands", "{}");
  ASSERT_TRUE(answer.ok) << answer.error;
  // The expected order puts kHandH2 first even though it was saved second, so the listing does not
  // follow save order.
  EXPECT_EQ(answer.json, "[" + hand_history::write_imported_hand_json(*h2) + "," +
                             hand_history::write_imported_hand_json(*h1) + "]");
}

namespace fs = std::filesystem;

void write_file(const fs::path& path, std::string_view bytes) {
  // Binary mode keeps the bytes exactly as given: the byte order marks, the Latin-1 byte and the
  // CRLF line ends the tests rely on.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string quoted(const std::string& text) {
  std::string out;
  // write_string escapes quotes, backslashes and newlines, so whole hand texts and file paths can
  // go inside argument JSON.
  json::write_string(out, text);
  return out;
}

// The "hand_id"s of one list of an import summary, and the "source" and
// "error" of each failure.
std::vector<std::string> summary_field(const std::string& summary, const std::string& list,
                                       const std::string& key) {
  // A parse failure fails the test and yields an empty list. A null field is returned as the text
  // "null", so missing hand ids still take one slot each.
  auto value = json::parse(summary);
  EXPECT_TRUE(value.ok()) << summary;
  std::vector<std::string> out;
  if (!value.ok()) return out;
  for (const auto& item : value->find(list)->as_array()) {
    const json::Value* field = item.find(key);
    out.push_back(field->is_null() ? "null" : field->as_string());
  }
  return out;
}

TEST(HandImportCalls, pasted_texts_answer_their_summary) {
  testing::AppFixture fixture;
  Answer empty = fixture.call("import_hand_history_text", R"({"input":""})");
  ASSERT_TRUE(empty.ok) << empty.error;
  // Empty input is not an argument error. It yields one failure whose source defaults to
  // "manual_text" and whose room is null, since no room was recognised.
  EXPECT_EQ(empty.json,
            R"({"imported":[],"duplicates":[],"failures":[{"source":"manual_text","room":null,)"
            R"("hand_id":null,"error":"No registered parser recognized this hand history. )"
            R"(Supported rooms today: PokerStars, Winamax.","raw_text":""}]})");
  // A null sourceName behaves exactly like an absent one.
  EXPECT_EQ(fixture.call("import_hand_history_text", R"({"input":"","sourceName":null})").json,
            empty.json);
  Answer detected = fixture.call("import_hand_history_text",
                                 R"({"input":"POKERSTARS HAND #1: x","sourceName":"t"})");
  // When a room's header is recognised but no parser accepts the text, the failure names the room
  // and keeps the raw text.
  EXPECT_EQ(detected.json,
            R"({"imported":[],"duplicates":[],"failures":[{"source":"t","room":"PokerStars",)"
            R"("hand_id":null,"error":"Detected a PokerStars hand history, but no parser )"
            R"(accepted the text. Check that the full hand text was pasted and that local )"
            R"(hand-history saving is enabled.","raw_text":"POKERSTARS HAND #1: x"}]})");
  // The source name comes back in every failure entry, cut short like any
  // quoted value.
  Answer long_name = fixture.call("import_hand_history_text", R"({"input":"x","sourceName":")" +
                                                                  std::string(5000, 's') + "\"}");
  // The 5000-character source name comes back as its first 200 characters plus an ellipsis.
  EXPECT_EQ(summary_field(long_name.json, "failures", "source"),
            std::vector<std::string>{std::string(200, 's') + "\u2026"});
  Answer missing = fixture.call("import_hand_history_text", R"({"sourceName":"t"})");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error.rfind("invalid args `input` for command `import_hand_history_text`", 0),
            0u)
      << missing.error;

  Answer summary = fixture.call(
      "import_hand_history_text",
      R"({"input":"Winamax Poker - Tournament summary : Freeroll(123456)\nPrizepool : 1 000,00 \u20ac\n"})");
  // A tournament summary is not a hand, so all three lists stay empty, but its prize pool is
  // stored. "1 000,00 €" is read with a space between thousands and a comma before the decimals:
  // 1000.00 euros, 100000 cents.
  EXPECT_EQ(summary.json, R"({"imported":[],"duplicates":[],"failures":[]})");
  auto pool = persistence::load_prize_pool(*fixture.state.database, "123456");
  ASSERT_TRUE(pool.ok() && *pool);
  EXPECT_EQ(**pool, (persistence::TournamentPrizePool{100000, "\u20ac"}));

  const std::string h1 = R"({"input":)" + quoted(std::string(testing::kHandH1)) + "}";
  Answer first = fixture.call("import_hand_history_text", h1);
  EXPECT_EQ(summary_field(first.json, "imported", "hand_id"), std::vector<std::string>{"100"});
  // Importing the same text again lists the hand under duplicates, not imported. The villain's
  // hands_observed staying at 1 shows a duplicate does not count the hand a second time.
  Answer second = fixture.call("import_hand_history_text", h1);
  EXPECT_TRUE(summary_field(second.json, "imported", "hand_id").empty());
  EXPECT_EQ(summary_field(second.json, "duplicates", "hand_id"), std::vector<std::string>{"100"});
  auto villain =
      persistence::load_villain_by_alias(*fixture.state.database, "pokerstars", "Villain");
  ASSERT_TRUE(villain.ok() && *villain);
  EXPECT_EQ((*villain)->hands_observed, 1u);

  Answer w1 = fixture.call("import_hand_history_text",
                           R"({"input":)" + quoted(std::string(testing::kHandW1)) + "}");
  EXPECT_EQ(summary_field(w1.json, "imported", "room"), std::vector<std::string>{"Winamax"});
}

TEST(HandImportCalls, a_file_is_read_whole_without_its_byte_order_mark) {
  testing::AppFixture fixture;
  testing::TempFolder folder;
  const fs::path bom = folder.path() / "bom.txt";
  // A UTF-8 byte order mark before the text is dropped, and the hand still parses as hand 100.
  write_file(bom, "\xEF\xBB\xBF" + std::string(testing::kHandH1));
  Answer read =
      fixture.call("import_hand_history_file", R"({"path":)" + quoted(bom.string()) + "}");
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(summary_field(read.json, "imported", "hand_id"), std::vector<std::string>{"100"});

  const fs::path latin1 = folder.path() / "latin1.txt";
  // 0xE9 on its own is not valid UTF-8. For a single file this fails the whole call, while a
  // folder walk records it as one failure entry.
  write_file(latin1, "Seat 1: Jos\xE9");
  Answer bad =
      fixture.call("import_hand_history_file", R"({"path":)" + quoted(latin1.string()) + "}");
  EXPECT_EQ(bad.error, "Could not read hand-history file '" + latin1.string() +
                           "': stream did not contain valid UTF-8");
  Answer missing = fixture.call("import_hand_history_file", R"({"path":"/no/such/file.txt"})");
  EXPECT_EQ(missing.error,
            "Could not read hand-history file '/no/such/file.txt': No such file or directory");
}

// A Winamax client that wrote its table lines without the colon, CRLF: the
// tournament hand of the file keeps its table's tournament id, which its
// summary names.
TEST(HandImportCalls, a_winamax_file_without_table_line_colons_meets_its_summary) {
  testing::AppFixture fixture;
  testing::TempFolder folder;
  const fs::path hands = folder.path() / "hands.txt";
  // Both hands have their "Table: '" lines rewritten to "Table '" and are joined into one session
  // with CRLF line ends. The tournament hand must still carry the id 123703551 from its table
  // name, so that the imported summary's prize pool of 108000 cents is found under it.
  write_file(hands, testing::with_crlf(testing::session_text(
                        {testing::with(testing::kHandW1, "Table: '", "Table '"),
                         testing::with(testing::kHandW3Tournament, "Table: '", "Table '")})));
  const fs::path summary = folder.path() / "summary.txt";
  write_file(summary, testing::kSummaryW3);
  // The summary file is imported before the hands.
  for (const fs::path& file : {summary, hands}) {
    Answer read =
        fixture.call("import_hand_history_file", R"({"path":)" + quoted(file.string()) + "}");
    ASSERT_TRUE(read.ok) << read.error;
  }
  persistence::Database& db = *fixture.state.database;
  auto tournament = persistence::load_tournament_hands(db, "123703551");
  ASSERT_TRUE(tournament.ok());
  ASSERT_EQ(tournament->size(), 1u);
  EXPECT_EQ(tournament->front().table_name, "Hold'em Sunday(123703551)#07");
  auto pool = persistence::load_prize_pool(db, *tournament->front().tournament_id);
  ASSERT_TRUE(pool.ok() && *pool);
  EXPECT_EQ((*pool)->prize_pool_cents, 108000);
  auto all = persistence::load_all_imported_hands(db);
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 2u);
  for (const hand_history::ImportedHand& hand : *all) {
    // Only the cash hand is checked for its table name, since the tournament hand's name was
    // checked above.
    if (hand.game_type == hand_history::ImportedGameType::Cash) {
      EXPECT_EQ(hand.table_name, "Nice 01");
    }
  }
}

TEST(HandImportCalls, a_folder_imports_every_readable_file_and_reports_the_others_first) {
  testing::AppFixture fixture;
  testing::TempFolder folder;
  const fs::path& root = folder.path();
  // Extensions match regardless of case (.TXT, .Hh, .LOG), while .bak, .xml and a file with no
  // extension are skipped. The symlink back to the root is not followed: if it were, its hands
  // would reappear, but only the second copy of hand 100 shows up as a duplicate.
  fs::create_directories(root / "sub");
  write_file(root / "HANDS.TXT", testing::kHandH1);
  write_file(root / "a.Hh", testing::kHandW1);
  write_file(root / "b-broken.txt", "\xFF\xFE not text");
  write_file(root / "c-note.txt", "just a note");
  write_file(root / "sub" / "x.LOG", testing::kHandH2);
  write_file(root / "sub" / "y.txt", testing::kHandH1);
  write_file(root / "sub" / "bom.txt", "\xEF\xBB\xBF" + std::string(testing::kHandW2));
  write_file(root / "sub" / "z-broken.log", "Dealt to Jos\xE9");
  write_file(root / "sub" / "s.txt",
             "Winamax Poker - Tournament summary : Freeroll(77)\nPrizepool : 12,5$\n");
  for (const char* skipped : {"notes.txt.bak", "summary", "hand.xml"}) {
    write_file(root / skipped, testing::kHandH3);
  }
  fs::create_directory_symlink(root, root / "sub" / "top");

  Answer answer =
      fixture.call("import_hand_history_folder", R"({"path":)" + quoted(root.string()) + "}");
  ASSERT_TRUE(answer.ok) << answer.error;
  // Written as the import goes, the answer is still the summary's record form.
  auto summary = json::from_text<commands::ImportSummary>(answer.json);
  ASSERT_TRUE(summary.ok()) << summary.error().message;
  EXPECT_EQ(json::to_text(*summary), answer.json);
  // Imported hands follow a sorted walk: the root files, with upper case before lower case, then
  // the sub folder. So HANDS.TXT gives 100 and a.Hh gives the first Winamax hand, then in sub,
  // bom.txt gives the second Winamax hand and x.LOG gives 101.
  EXPECT_EQ(
      summary_field(answer.json, "imported", "hand_id"),
      (std::vector<std::string>{"100", "1234567-10-1700000000", "1234567-11-1700000100", "101"}));
  EXPECT_EQ(summary_field(answer.json, "duplicates", "hand_id"), std::vector<std::string>{"100"});
  // Unreadable files are listed first, with an empty raw_text, and files that were read but not
  // recognised come after them. That is why c-note.txt follows z-broken.log.
  EXPECT_EQ(summary_field(answer.json, "failures", "source"),
            (std::vector<std::string>{(root / "b-broken.txt").string(),
                                      (root / "sub" / "z-broken.log").string(),
                                      (root / "c-note.txt").string()}));
  EXPECT_EQ(summary_field(answer.json, "failures", "error"),
            (std::vector<std::string>{"Could not read file: stream did not contain valid UTF-8",
                                      "Could not read file: stream did not contain valid UTF-8",
                                      "No registered parser recognized this hand history. "
                                      "Supported rooms today: PokerStars, Winamax."}));
  EXPECT_EQ(summary_field(answer.json, "failures", "raw_text"),
            (std::vector<std::string>{"", "", "just a note"}));
  // "12,5$" in the nested summary is 12.50, stored as 1250 cents.
  auto pool = persistence::load_prize_pool(*fixture.state.database, "77");
  ASSERT_TRUE(pool.ok() && *pool);
  EXPECT_EQ((*pool)->prize_pool_cents, 1250);

  // A missing path and a path that is a file are call errors. An empty folder gives an empty
  // summary.
  EXPECT_EQ(fixture.call("import_hand_history_folder", R"({"path":"/no/such/folder"})").error,
            "Folder does not exist: /no/such/folder");
  const std::string file = (root / "HANDS.TXT").string();
  EXPECT_EQ(fixture.call("import_hand_history_folder", R"({"path":)" + quoted(file) + "}").error,
            "Could not read folder '" + file + "': Not a directory");
  testing::TempFolder empty;
  EXPECT_EQ(
      fixture
          .call("import_hand_history_folder", R"({"path":)" + quoted(empty.path().string()) + "}")
          .json,
      R"({"imported":[],"duplicates":[],"failures":[]})");
}

// A FIFO without a writer, a link to a device and a 2 GB sparse file beside
// one good hand: each refused at once, the good hand stored.
TEST(HandImportCalls, files_without_an_end_or_past_the_size_limit_are_refused_at_once) {
  testing::AppFixture fixture;
  testing::TempFolder folder;
  const fs::path& root = folder.path();
  write_file(root / "good.txt", testing::kHandH1);
  // Opening a FIFO for reading with no writer would block, and /dev/zero never ends. Both must be
  // turned away by their file type before any read.
  ASSERT_EQ(::mkfifo((root / "fifo.txt").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", root / "zero.txt");
  write_file(root / "sparse.txt", "");
  // 2ull << 30 is 2147483648 bytes, reported as 2048 MB. The file is sparse, so it takes almost no
  // disk space and could be read for a long time if not refused by size.
  fs::resize_file(root / "sparse.txt", 2ull << 30);
  const std::string sparse = (root / "sparse.txt").string();
  const std::string too_large = "Hand-history file too large: " + sparse + " (2048 MB)";

  const auto started = std::chrono::steady_clock::now();
  Answer answer =
      fixture.call("import_hand_history_folder", R"({"path":)" + quoted(root.string()) + "}");
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(summary_field(answer.json, "imported", "hand_id"), std::vector<std::string>{"100"});
  // Failures follow name order: fifo.txt, sparse.txt, zero.txt.
  EXPECT_EQ(summary_field(answer.json, "failures", "error"),
            (std::vector<std::string>{"Could not read file: not a regular file",
                                      "Could not read file: " + too_large,
                                      "Could not read file: not a regular file"}));
  for (const char* name : {"fifo.txt", "zero.txt"}) {
    const std::string path = (root / name).string();
    EXPECT_EQ(fixture.call("import_hand_history_file", R"({"path":)" + quoted(path) + "}").error,
              "Could not read hand-history file '" + path + "': not a regular file");
  }
  EXPECT_EQ(fixture.call("import_hand_history_file", R"({"path":)" + quoted(sparse) + "}").error,
            "Could not read hand-history file '" + sparse + "': " + too_large);
  // The one-second bound is what shows that none of the three was read: blocking on the FIFO or
  // reading /dev/zero or 2 GB would take far longer.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

TEST(HandImportCalls, paths_in_errors_are_cut_short) {
  testing::AppFixture fixture;
  const std::string path = "/" + std::string(1'000'000, 'a');
  // The system refuses the million-character name as too long, and the message quotes the path cut
  // to 200 characters, the leading slash included, plus an ellipsis.
  const std::string cut = "/" + std::string(199, 'a') + "\u2026";
  EXPECT_EQ(fixture.call("import_hand_history_file", R"({"path":")" + path + "\"}").error,
            "Could not read hand-history file '" + cut + "': File name too long");
  EXPECT_EQ(fixture.call("import_hand_history_folder", R"({"path":")" + path + "\"}").error,
            "Folder does not exist: " + cut);
}

}  // namespace
}  // namespace veltraxin::app
