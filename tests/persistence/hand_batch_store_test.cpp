// A batch of hands that meets another process's write lock waits for it the
// way a result save does: in short tries that leave the connection to this
// process's other work in between, up to the result-save wait.

#include "persistence/hand_batch_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hand_history/parser_registry.h"
#include "persistence/imported_hand_store.h"
#include "persistence/study_store.h"
#include "support/fixture_edit.h"
#include "support/pokerstars_hands.h"
#include "support/temp_database.h"

namespace veltraxin::persistence {
namespace {

using namespace std::chrono_literals;
using testing::exec_sql;
using testing::TempDatabase;

std::vector<hand_history::ImportedHand> parsed_hands(
    std::initializer_list<std::string_view> hands) {
  const auto registry = hand_history::build_parser_registry();
  auto parsed = hand_history::parse_with_registered_parsers(registry, testing::session_text(hands));
  EXPECT_TRUE(parsed.ok());
  return parsed.ok() ? parsed->hands : std::vector<hand_history::ImportedHand>{};
}

// `write` run on a thread of its own while another process holds the file
// for 2 s with `hold` (ended by COMMIT): the slowest of this process's reads
// meanwhile.
template <class Write>
std::chrono::steady_clock::duration slowest_read_while_held(TempDatabase& file,
                                                            const std::string& hold, Write write) {
  std::chrono::steady_clock::duration slowest_read{};
  Database other;
  EXPECT_TRUE(other.open(file.file()).ok());
  EXPECT_TRUE(exec_sql(other, hold).ok());
  const auto held_from = std::chrono::steady_clock::now();
  std::thread writer(write);
  std::this_thread::sleep_for(200ms);
  for (int i = 0; i < 8; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto studies = load_all_studies(file.db());
    slowest_read = std::max(slowest_read, std::chrono::steady_clock::now() - start);
    EXPECT_TRUE(studies.ok()) << studies.error().message;
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_until(held_from + 2s);
  EXPECT_TRUE(exec_sql(other, "COMMIT").ok());
  writer.join();
  return slowest_read;
}

// A batch of hands stored while another process holds the file: how the
// batch went, and the slowest of this process's reads meanwhile.
struct StoredWhileHeld {
  Result<std::vector<StoredHand>> stored = make_error("not run");
  std::chrono::steady_clock::duration slowest_read{};
};

StoredWhileHeld store_while_held(TempDatabase& file, const std::string& hold,
                                 const std::vector<hand_history::ImportedHand>& hands) {
  StoredWhileHeld outcome;
  outcome.slowest_read = slowest_read_while_held(
      file, hold, [&] { outcome.stored = store_hand_batch(file.db(), hands); });
  return outcome;
}

TEST(HandBatchStore, AWaitingBatchLeavesTheConnectionToOtherWork) {
  TempDatabase file;
  const auto hands = parsed_hands({testing::kHandH1, testing::kHandH2});
  ASSERT_EQ(hands.size(), 2u);
  StoredWhileHeld outcome = store_while_held(file, "BEGIN IMMEDIATE", hands);
  EXPECT_LT(outcome.slowest_read, 500ms);
  ASSERT_TRUE(outcome.stored.ok()) << outcome.stored.error().message;
  EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM imported_hands"), "2");
}

// Counts the rows a batch writes, the ones its rolled back tries wrote too.
void count_hand_rows(sqlite3_context* context, int, sqlite3_value**) {
  ++*static_cast<int*>(sqlite3_user_data(context));
  sqlite3_result_null(context);
}

// Another process reading: a batch bigger than the page cache keeps its
// pages in memory, so each try holds the connection no longer than against
// a writer, instead of waiting out the busy time-out at every page it
// would have written to the file; and once the reader refused its commit,
// the batch waits for the reader without writing itself again at every try.
// The connection's settings are its own again afterwards.
TEST(HandBatchStore, ABatchWaitingForAReaderLeavesTheConnectionToOtherWork) {
  TempDatabase file;
  file.exec("PRAGMA cache_size = 10");
  int rows_written = 0;
  ASSERT_TRUE(file.db()
                  .with_connection([&](sqlite3* connection) -> Status {
                    if (sqlite3_create_function(connection, "count_hand_row", 0,
                                                SQLITE_UTF8 | SQLITE_INNOCUOUS, &rows_written,
                                                count_hand_rows, nullptr, nullptr) != SQLITE_OK) {
                      return make_error(sqlite3_errmsg(connection));
                    }
                    return {};
                  })
                  .ok());
  file.exec(
      "CREATE TRIGGER counted AFTER INSERT ON imported_hands "
      "BEGIN SELECT count_hand_row(); END");
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text +=
        testing::with(testing::kHandH1, "Hand #100:", "Hand #" + std::to_string(1000 + i) + ":");
    text += "\n\n";
  }
  const auto registry = hand_history::build_parser_registry();
  auto parsed = hand_history::parse_with_registered_parsers(registry, text);
  ASSERT_TRUE(parsed.ok());
  ASSERT_EQ(parsed->hands.size(), 200u);

  StoredWhileHeld outcome =
      store_while_held(file, "BEGIN; SELECT COUNT(*) FROM imported_hands", parsed->hands);
  EXPECT_LT(outcome.slowest_read, 500ms);
  ASSERT_TRUE(outcome.stored.ok()) << outcome.stored.error().message;
  EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM imported_hands"), "200");
  EXPECT_EQ(rows_written, 400);  // the try the reader refused, and the last
  EXPECT_NE(file.scalar("PRAGMA cache_spill"), "0");
  EXPECT_EQ(file.scalar("PRAGMA temp_store"), "0");
}

TEST(HandBatchStore, ALockThatOutlastsTheWaitFailsTheBatchAsALockError) {
  TempDatabase file;
  file.db().set_busy_timeouts(kBusyTimeoutMs, 300);
  Database holder;
  ASSERT_TRUE(holder.open(file.file()).ok());
  ASSERT_TRUE(exec_sql(holder, "BEGIN IMMEDIATE").ok());

  const auto start = std::chrono::steady_clock::now();
  auto stored = store_hand_batch(file.db(), parsed_hands({testing::kHandH1}));
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(stored.ok());
  EXPECT_TRUE(is_lock_error(stored.error())) << stored.error().message;
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 2s);
  ASSERT_TRUE(exec_sql(holder, "ROLLBACK").ok());
  EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM imported_hands"), "0");

  // A refusal of another kind is no lock error.
  EXPECT_FALSE(is_lock_error(make_error("disk I/O error")));
}

// Every column of every hand row, creation time aside, in id order.
std::string stored_rows(TempDatabase& file) {
  return file.scalar(
      "SELECT group_concat(row, char(10)) FROM (SELECT quote(id) || '|' || quote(room) "
      "|| '|' || quote(hand_id) || '|' || quote(hero_name) || '|' || quote(played_at) "
      "|| '|' || quote(table_name) || '|' || quote(import_status) || '|' || "
      "quote(parser_version) || '|' || quote(raw_text) || '|' || quote(hand_json) || "
      "'|' || quote(parse_warnings_json) || '|' || quote(game_type) || '|' || "
      "quote(tournament_id) || '|' || quote(tournament_subformat) || '|' || "
      "quote(bounties_json) AS row FROM imported_hands ORDER BY id)");
}

// Re-parsed hands rewritten in one batch leave each row as a rewrite of its
// own does, answer what it answers (a row refused, a row gone), and wait
// for another process's lock as a stored batch does.
TEST(HandRewriteBatch, EachRowEndsAsItsOwnRewriteLeavesIt) {
  const auto stale = parsed_hands({testing::kHandH1, testing::kHandH2, testing::kHandH3});
  ASSERT_EQ(stale.size(), 3u);
  std::vector<hand_history::ImportedHand> reparsed = stale;
  for (auto& hand : reparsed) {
    hand.parser_version = "pokerstars-txt/new";
    hand.table_name = "Rewritten";
    hand.raw_text = "not written";  // the row keeps its own
  }
  reparsed.push_back(reparsed.back());
  reparsed.back().id = "no such row";
  TempDatabase one_by_one;
  TempDatabase batched;
  for (TempDatabase* file : {&one_by_one, &batched}) {
    for (const auto& hand : stale) ASSERT_TRUE(save_imported_hand(file->db(), hand).ok());
    file->exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON imported_hands WHEN OLD.hand_id = '101' "
        "BEGIN SELECT RAISE(ABORT, 'row refused'); END");
  }

  std::vector<Result<bool>> expected;
  for (const auto& hand : reparsed)
    expected.push_back(rewrite_imported_hand(one_by_one.db(), hand));
  Result<std::vector<Result<bool>>> rewritten = make_error("not run");
  slowest_read_while_held(batched, "BEGIN IMMEDIATE",
                          [&] { rewritten = rewrite_hand_batch(batched.db(), reparsed); });
  ASSERT_TRUE(rewritten.ok()) << rewritten.error().message;
  ASSERT_EQ(rewritten->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ((*rewritten)[i].ok(), expected[i].ok());
    if (expected[i].ok()) {
      EXPECT_EQ(*(*rewritten)[i], *expected[i]);
    } else {
      EXPECT_EQ((*rewritten)[i].error().message, "row refused");
      EXPECT_EQ(expected[i].error().message, "row refused");
    }
  }
  EXPECT_EQ(stored_rows(batched), stored_rows(one_by_one));
  EXPECT_EQ(batched.scalar("SELECT count(*) FROM imported_hands WHERE table_name = 'Rewritten'"),
            "2");
}

}  // namespace
}  // namespace veltraxin::persistence
