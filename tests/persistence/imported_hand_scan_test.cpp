#include "persistence/imported_hand_scan.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <vector>

#include "hand_history/pokerstars.h"
#include "persistence/imported_hand_store.h"
#include "support/pokerstars_hands.h"
#include "support/temp_database.h"

namespace veltraxin::persistence {
namespace {

using hand_history::ImportedHand;
using testing::TempDatabase;

// Enough hands for several batches, a few of them played at the same instant
// so that the creation time orders them.
constexpr int kHands = 5 * static_cast<int>(kHandScanBatchRows) + 7;

void store_hands(TempDatabase& db) {
  auto hand = hand_history::parse_pokerstars_hand(testing::kHandH1);
  ASSERT_TRUE(hand.ok()) << hand.error().message;
  for (int n = 0; n < kHands; ++n) {
    ImportedHand copy = *hand;
    copy.id = "scan-" + std::to_string(n);
    copy.hand_id = std::to_string(1000 + n);
    copy.date += std::chrono::minutes(n / 3);
    ASSERT_TRUE(save_imported_hand(db.db(), copy).value());
  }
}

// The plain read the scan must agree with: every row in the listing's
// order, decoded one after the other, up to the first that fails.
struct PlainRead {
  std::vector<std::string> ids;
  std::optional<std::string> error;
};

PlainRead read_plainly(TempDatabase& db) {
  PlainRead read;
  auto done = db.db().with_connection([&](sqlite3* connection) -> Status {
    VX_TRY(Statement statement, Statement::prepare(connection, all_imported_hands_query().sql));
    for (;;) {
      VX_TRY(bool row, statement.step());
      if (!row) return {};
      auto text = statement.text(0);
      if (!text) {
        read.error = text.error().message;
        return {};
      }
      auto hand = hand_history::parse_imported_hand_json(*text);
      if (!hand) {
        read.error = hand.error().message;
        return {};
      }
      read.ids.push_back(hand->id);
    }
  });
  EXPECT_TRUE(done.ok());
  return read;
}

// What a scan handed over, in its order, and how it ended.
PlainRead scan(TempDatabase& db, std::optional<std::string> stop_at = std::nullopt) {
  PlainRead read;
  auto done = scan_imported_hands(
      db.db(), all_imported_hands_query(),
      [](const ImportedHand& hand) { return hand.id + "/" + hand.hand_id; },
      [&](ImportedHand& hand, const std::string& found) -> Status {
        EXPECT_EQ(found, hand.id + "/" + hand.hand_id);  // each hand keeps its own finding
        if (stop_at && hand.id == *stop_at) return make_error("stopped by the caller");
        read.ids.push_back(hand.id);
        return {};
      });
  if (!done) read.error = done.error().message;
  return read;
}

TEST(ImportedHandScan, hands_come_in_list_order_and_the_first_bad_row_ends_the_scan) {
  TempDatabase db;
  store_hands(db);
  const auto set_json = [&](int n, const std::string& value) {
    db.exec("UPDATE imported_hands SET hand_json = " + value + " WHERE id = 'scan-" +
            std::to_string(n) + "'");
  };
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> damage;
  };
  // Rows are listed newest first, so a higher number comes earlier.
  const std::vector<Case> cases = {
      {"every row reads", {}},
      {"a missing field in a later batch", {{40, R"('{"room":"PokerStars"}')"}}},
      {"broken text in the first batch", {{kHands - 3, "'{\"id\":'"}}},
      {"two damaged rows: the one listed first wins",
       {{100, "'[1,'"}, {250, R"('{"room":"PokerStars"}')"}}},
      {"a row holding bytes, not text", {{200, "X'7B7D'"}}},
      {"the very last row", {{0, "'not json'"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db.exec("UPDATE imported_hands SET hand_json = (SELECT hand_json FROM imported_hands AS o "
            "WHERE o.id = 'scan-1') WHERE id != 'scan-1'");
    db.exec("UPDATE imported_hands SET hand_json = replace(hand_json, '\"scan-1\"', "
            "'\"' || id || '\"')");
    for (const auto& [n, value] : c.damage) set_json(n, value);

    const PlainRead expected = read_plainly(db);
    const PlainRead scanned = scan(db);
    EXPECT_EQ(scanned.ids, expected.ids);
    EXPECT_EQ(scanned.error, expected.error);
    EXPECT_EQ(expected.error.has_value(), !c.damage.empty());

    auto all = load_all_imported_hands(db.db());
    EXPECT_EQ(all.ok() ? std::nullopt : std::optional(all.error().message), expected.error);
  }
}

TEST(ImportedHandScan, the_caller_can_stop_a_scan_with_its_own_error) {
  TempDatabase db;
  store_hands(db);
  const PlainRead all = read_plainly(db);
  ASSERT_EQ(all.ids.size(), static_cast<std::size_t>(kHands));
  const PlainRead stopped = scan(db, all.ids[150]);
  EXPECT_EQ(stopped.error, "stopped by the caller");
  EXPECT_EQ(stopped.ids, std::vector<std::string>(all.ids.begin(), all.ids.begin() + 150));

  // The database is free again for the next statement.
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM imported_hands"), std::to_string(kHands));
}

// The first batch read from the listing's statement, with the limits given.
HandRowBatch first_batch(TempDatabase& db, std::size_t row_limit, std::size_t byte_limit,
                         bool& more_rows) {
  HandRowBatch batch;
  auto done = db.db().with_connection([&](sqlite3* connection) -> Status {
    VX_TRY(Statement statement, Statement::prepare(connection, all_imported_hands_query().sql));
    more_rows = read_hand_rows(statement, row_limit, byte_limit, batch);
    return {};
  });
  EXPECT_TRUE(done.ok());
  return batch;
}

TEST(ImportedHandScan, a_batch_ends_at_its_row_limit_or_at_the_row_that_passes_its_bytes) {
  TempDatabase db;
  store_hands(db);
  // Every row holds the same text, so that the limits fall at known rows.
  db.exec(
      "UPDATE imported_hands SET hand_json = (SELECT hand_json FROM imported_hands AS o "
      "WHERE o.id = 'scan-100') WHERE id != 'scan-100'");
  const std::size_t hand =
      std::stoul(db.scalar("SELECT length(CAST(hand_json AS BLOB)) FROM imported_hands LIMIT 1"));
  struct Case {
    const char* name;
    std::size_t row_limit;
    std::size_t byte_limit;
    std::size_t rows;  // read into the batch
  };
  const std::vector<Case> cases = {
      {"the row limit comes first", 64, 1000 * hand, 64},
      {"the row that passes the bytes ends the batch", 64, hand - 1, 1},
      {"no byte to spare still reads a row", 64, 0, 1},
      {"rows that only reach the bytes do not end the batch", 64, 2 * hand, 3},
      {"every row left, fewer than both limits", 10'000, 1000 * hand,
       static_cast<std::size_t>(kHands)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool more_rows = false;
    const HandRowBatch batch = first_batch(db, c.row_limit, c.byte_limit, more_rows);
    EXPECT_FALSE(batch.read_error.has_value());
    EXPECT_EQ(batch.texts.size(), c.rows);
    EXPECT_EQ(batch.bytes, c.rows * hand);
    EXPECT_EQ(more_rows, c.rows < static_cast<std::size_t>(kHands));
  }
}

// `count` short hands, stored one a minute apart; those `is_long` picks carry
// a chat line of `chat_bytes` in their text, as a talkative table leaves.
void store_hands_with_chat(TempDatabase& db, int count, bool (*is_long)(int),
                           std::size_t chat_bytes) {
  auto hand = hand_history::parse_pokerstars_hand(testing::kHandH1);
  ASSERT_TRUE(hand.ok()) << hand.error().message;
  for (int n = 0; n < count; ++n) {
    ImportedHand copy = *hand;
    copy.id = "chat-" + std::to_string(n);
    copy.hand_id = std::to_string(1000 + n);
    copy.date += std::chrono::minutes(n);
    if (is_long(n)) copy.raw_text += "\nVillain said, \"" + std::string(chat_bytes, 'z') + "\"";
    ASSERT_TRUE(save_imported_hand(db.db(), copy).value());
  }
}

// Every hand's JSON written again, in list order, as the hand list does.
std::string listed_plainly(TempDatabase& db) {
  const auto hands = load_all_imported_hands(db.db());
  EXPECT_TRUE(hands.ok());
  std::string list;
  for (const ImportedHand& hand : hands.value())
    list += hand_history::write_imported_hand_json(hand);
  return list;
}

TEST(ImportedHandScan, long_hands_in_flight_stay_within_a_run_of_the_scan) {
  // Twenty-four hands of a sixteenth of a run each, every other row at one
  // end of the list: a batch of 64 rows would hold them all at once.
  constexpr int kCount = 300;
  constexpr std::size_t kChat = kHandScanRunBytes / 16;
  struct Case {
    const char* name;
    bool (*is_long)(int);
  };
  // Rows are listed newest first: the highest numbers come first.
  const std::vector<Case> cases = {
      {"listed first", [](int n) { return n >= kCount - 48 && n % 2 == 0; }},
      {"listed last", [](int n) { return n < 48 && n % 2 == 0; }},
  };
  for (const Case& c : cases) {
    TempDatabase db;
    store_hands_with_chat(db, kCount, c.is_long, kChat);
    const std::string expected = listed_plainly(db);
    const std::size_t longest =
        std::stoul(db.scalar("SELECT max(length(CAST(hand_json AS BLOB))) FROM imported_hands"));
    ASSERT_GT(longest, kChat);
    // Every thread, then one, which runs each step in turn with two batches
    // at most.
    for (const int threads : {tbb::this_task_arena::max_concurrency(), 1}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      // The JSON examined and not yet taken, and the most of it at once.
      std::atomic<std::size_t> in_flight{0};
      std::atomic<std::size_t> most{0};
      std::string list;
      Status done;
      tbb::task_arena(threads).execute([&] {
        done = scan_imported_hands(
            db.db(), all_imported_hands_query(),
            [&](const ImportedHand& hand) {
              std::string json = hand_history::write_imported_hand_json(hand);
              const std::size_t now = in_flight += json.size();
              std::size_t seen = most.load();
              while (now > seen && !most.compare_exchange_weak(seen, now)) {
              }
              return json;
            },
            [&](ImportedHand&, const std::string& json) -> Status {
              in_flight -= json.size();
              list += json;
              return {};
            });
      });
      ASSERT_TRUE(done.ok()) << done.error().message;
      EXPECT_EQ(list, expected);
      EXPECT_LE(most.load(), kHandScanRunBytes + longest);
    }
  }
}

// What examine() answers in the test below: it counts the instances alive,
// so that a batch left behind shows.
class Counted {
 public:
  Counted() { ++alive; }
  Counted(const Counted&) { ++alive; }
  Counted(Counted&&) noexcept { ++alive; }
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) noexcept = default;
  ~Counted() { --alive; }

  static inline std::atomic<int> alive{0};
};

TEST(ImportedHandScan, a_step_that_throws_leaves_no_batch_behind) {
  TempDatabase db;
  store_hands(db);
  const PlainRead all = read_plainly(db);
  ASSERT_EQ(all.ids.size(), static_cast<std::size_t>(kHands));
  struct Case {
    const char* name;
    bool in_examine;  // else in take
    std::size_t at;   // the hand, in list order, whose step throws
  };
  // Out of memory while writing a hand is what throws in practice; the other
  // batches are then still being read, decoded or waiting their turn.
  const std::vector<Case> cases = {
      {"take, in the first batch", false, 10},
      {"take, in a middle batch", false, 2 * kHandScanBatchRows + 5},
      {"take, at the very last hand", false, kHands - 1},
      {"examine, in the first batch", true, 10},
      {"examine, in a middle batch", true, 3 * kHandScanBatchRows + 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& thrower = all.ids[c.at];
    std::size_t taken = 0;
    const auto examine = [&](const ImportedHand& hand) {
      if (c.in_examine && hand.id == thrower) throw std::bad_alloc();
      return Counted{};
    };
    const auto take = [&](ImportedHand& hand, Counted&) -> Status {
      if (!c.in_examine && hand.id == thrower) throw std::bad_alloc();
      ++taken;
      return {};
    };
    EXPECT_THROW((void)scan_imported_hands(db.db(), all_imported_hands_query(), examine, take),
                 std::bad_alloc);
    EXPECT_EQ(Counted::alive.load(), 0);
    // The hands before the one that threw, and none after it.
    if (c.in_examine) {
      EXPECT_LE(taken, c.at);
    } else {
      EXPECT_EQ(taken, c.at);
    }
    // The lock and the statement are let go: the next scan reads every hand.
    EXPECT_EQ(scan(db).ids, all.ids);
  }
}

}  // namespace
}  // namespace veltraxin::persistence
