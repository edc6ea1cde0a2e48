#include "commands/hh_watcher.h"
#include "core/log.h"
#include "support/pokerstars_hands.h"
#include "support/temp_database.h"
#include "support/winamax_hands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace veltraxin::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Stands in for the parser and the store: each paragraph of a file is one
// hand, stored once whatever file or read it comes from.
class FakeStore {
 public:
  CaptureText capture() {
    return [this](persistence::Database&, const CaptureRequest& request) {
      FileCapture out;
      std::lock_guard lock(mutex_);
      ++reads_;
      if (request.settled) ++settled_reads_;
      std::istringstream in{std::string(request.text)};
      for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        // A line ending in "..." is a hand still being written.
        if (line.ends_with("...") && !request.settled) {
          out.unfinished_hand = true;
          continue;
        }
        if (line == "broken") out.error = "insert broken: disk I/O error";
        else if (stored_.insert(line).second) out.new_hands.push_back("\"" + line + "\"");
      }
      return out;
    };
  }
  int reads() {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  int settled_reads() {
    std::lock_guard lock(mutex_);
    return settled_reads_;
  }

 private:
  std::mutex mutex_;
  std::set<std::string> stored_;
  int reads_ = 0;
  int settled_reads_ = 0;
};

struct Announced {
  std::mutex mutex;
  std::vector<std::string> hands;
  NewHandCallback callback() {
    return [this](const Result<std::string>& hand) {
      std::lock_guard lock(mutex);
      hands.push_back(hand ? *hand : "error");
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return hands.size();
  }
};

void append(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::app) << text;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 3s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

std::string sql_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

class WatcherTest : public ::testing::Test {
 protected:
  Result<WatcherStatus> start(std::vector<std::string> paths,
                              std::chrono::milliseconds settle_period = kWatcherSettlePeriod) {
    return start_hand_history_watcher(state, paths_with_enabled_flag(std::move(paths)),
                                      database.handle(), announced.callback(), store.capture(),
                                      settle_period);
  }
  void TearDown() override { EXPECT_TRUE(stop_hh_watcher(state).ok()); }

  testing::TempDatabase database;
  testing::TempFolder folder;
  WatcherState state;
  FakeStore store;
  Announced announced;
};

TEST_F(WatcherTest, MissingFoldersAreReportedAndTheRestWatched) {
  const std::string d = folder.path().string();
  auto status = start({d, d + "/missing"});
  ASSERT_TRUE(status.ok());
  WatcherStatus expected{true, {d}, 0, "Could not watch: " + d + "/missing (not a directory)"};
  EXPECT_EQ(*status, expected);
  EXPECT_EQ(get_hh_watcher_status(state), expected);

  auto empty = start({});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, (WatcherStatus{true, {}, 0, std::nullopt}));
}

TEST_F(WatcherTest, OneBurstOfWritesIsReadOnceAndOnlyNewHandsAreAnnounced) {
  ASSERT_TRUE(start({folder.path().string()}).ok());
  // A folder created after the start; the hand arrives in two writes.
  fs::create_directories(folder.path() / "account");
  const fs::path file = folder.path() / "account" / "session.TXT";
  append(file, "hand one ");
  std::this_thread::sleep_for(150ms);
  append(file, "complete\n");
  ASSERT_TRUE(wait_until([&] { return announced.count() == 1; }));
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(store.reads(), 1);
  EXPECT_EQ(announced.hands, std::vector<std::string>{"\"hand one complete\""});

  append(file, "hand two\n");
  ASSERT_TRUE(wait_until([&] { return announced.count() == 2; }));

  // Rewritten unchanged: read again, nothing new.
  std::string text = "hand one complete\nhand two\n";
  std::ofstream(file, std::ios::trunc) << text;
  ASSERT_TRUE(wait_until([&] { return store.reads() == 3; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(announced.count(), 2u);

  // Truncated and written again with one more hand: exactly one new hand.
  std::ofstream(file, std::ios::trunc) << text << "hand three\n";
  ASSERT_TRUE(wait_until([&] { return announced.count() == 3; }));
  EXPECT_EQ(get_hh_watcher_status(state).captured_this_session, 3u);

  // Other extensions are not read.
  append(folder.path() / "notes.txt.bak", "hand four\n");
  append(folder.path() / "hand.log", "hand five\n");
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(announced.count(), 3u);
}

TEST_F(WatcherTest, AStoreErrorBecomesTheLastErrorAndStopKeepsTheStartFigures) {
  ASSERT_TRUE(start({folder.path().string()}).ok());
  append(folder.path() / "h.xml", "broken\nhand a\n");
  ASSERT_TRUE(wait_until([&] { return announced.count() == 1; }));
  auto live = get_hh_watcher_status(state);
  EXPECT_EQ(live.captured_this_session, 1u);
  EXPECT_EQ(live.last_error, "insert broken: disk I/O error");

  ASSERT_TRUE(stop_hh_watcher(state).ok());
  auto stopped = get_hh_watcher_status(state);
  EXPECT_FALSE(stopped.enabled);
  EXPECT_EQ(stopped.captured_this_session, 0u);
  EXPECT_EQ(stopped.watched_paths, std::vector<std::string>{folder.path().string()});
}

TEST_F(WatcherTest, AnUnfinishedLastHandIsReadAgainOnceTheFileHasSettled) {
  ASSERT_TRUE(start({folder.path().string()}, 1000ms).ok());
  const fs::path file = folder.path() / "session.txt";
  append(file, "hand a\nhand b...\n");
  ASSERT_TRUE(wait_until([&] { return announced.count() == 1; }));
  EXPECT_EQ(store.settled_reads(), 0);
  // Quiet for the settle period: read once more, taking the hand as it stands.
  ASSERT_TRUE(wait_until([&] { return announced.count() == 2; }));
  EXPECT_EQ(announced.hands, (std::vector<std::string>{"\"hand a\"", "\"hand b...\""}));
  EXPECT_EQ(store.settled_reads(), 1);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(store.reads(), 2);

  // A change before the settle period ends starts the wait again.
  append(file, "hand c...\n");
  std::this_thread::sleep_for(500ms);
  append(file, "hand d\n");
  ASSERT_TRUE(wait_until([&] { return announced.count() == 3; }));
  EXPECT_EQ(store.settled_reads(), 1);
  ASSERT_TRUE(wait_until([&] { return announced.count() == 4; }));
  EXPECT_EQ(store.settled_reads(), 2);
}

// A client that pauses in the middle of a hand for longer than the settle
// period: the half it wrote is held back, and the hand is stored once, whole,
// when the client writes the rest.
TEST_F(WatcherTest, AHandWrittenInTwoHalvesIsStoredOnceAndWhole) {
  ASSERT_TRUE(start_hand_history_watcher(state, paths_with_enabled_flag({folder.path().string()}),
                                         database.handle(), announced.callback(), capture_new_hands,
                                         300ms)
                  .ok());
  const std::string hand(testing::kHandH1);
  const std::size_t flop = hand.find("*** FLOP ***");
  ASSERT_NE(flop, std::string::npos);
  const fs::path file = folder.path() / "table.txt";
  append(file, hand.substr(0, flop + 13));
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(announced.count(), 0u);
  EXPECT_EQ(database.scalar("SELECT COUNT(*) FROM imported_hands"), "0");

  append(file, hand.substr(flop + 13) + "\n\n\n");
  ASSERT_TRUE(wait_until([&] { return announced.count() == 1; }));
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(announced.count(), 1u);
  EXPECT_EQ(database.scalar("SELECT COUNT(*) || ' ' || length(rtrim(raw_text, char(10))) || "
                            "' ' || instr(parse_warnings_json, 'Summary total pot') || ' ' || "
                            "json_extract(hand_json, '$.result.total_pot') FROM imported_hands"),
            "1 " + std::to_string(hand.size()) + " 0 0.24");
  EXPECT_EQ(get_hh_watcher_status(state).last_error, std::nullopt);
}

// Clients that pause inside a hand's summary for longer than the settle
// period, each in a file of its own: the start of the hand is stored, and the
// rest, when it comes, completes the same row without announcing the hand
// again.
TEST_F(WatcherTest, AHandPausedInsideItsSummaryIsCompletedWhenTheRestComes) {
  ASSERT_TRUE(start_hand_history_watcher(state, paths_with_enabled_flag({folder.path().string()}),
                                         database.handle(), announced.callback(), capture_new_hands,
                                         300ms)
                  .ok());
  struct Cut {
    std::string_view hand;
    std::string_view after;
  };
  const Cut cuts[] = {{testing::kHandH3, "*** SUMMARY ***\n"},
                      {testing::kHandW2, "*** SUMMARY ***\n"},
                      {testing::kHandH1, "collected ($0.2"}};
  auto cut_at = [](const Cut& cut) {
    return std::string(cut.hand).rfind(cut.after) + cut.after.size();
  };
  for (std::size_t i = 0; i < std::size(cuts); ++i) {
    append(folder.path() / ("table" + std::to_string(i) + ".txt"),
           std::string(cuts[i].hand.substr(0, cut_at(cuts[i]))));
  }
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(database.scalar("SELECT COUNT(*) FROM imported_hands"), "3");
  for (std::size_t i = 0; i < std::size(cuts); ++i) {
    append(folder.path() / ("table" + std::to_string(i) + ".txt"),
           std::string(cuts[i].hand.substr(cut_at(cuts[i]))) + "\n\n\n");
  }
  ASSERT_TRUE(wait_until([&] {
    return database.scalar(
               "SELECT COUNT(*) FROM imported_hands WHERE "
               "json_extract(hand_json, '$.result.total_pot') IS NOT NULL") == "3";
  }));
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(announced.count(), 3u);
  for (const Cut& cut : cuts) {
    const std::string whole(cut.hand);
    EXPECT_EQ(database.scalar("SELECT COUNT(*) FROM imported_hands WHERE rtrim(raw_text, char(10)) "
                              "= " +
                              sql_quoted(whole)),
              "1")
        << cut.hand.substr(0, 40);
  }
  auto status = get_hh_watcher_status(state);
  EXPECT_EQ(status.captured_this_session, 3u);
  EXPECT_EQ(status.last_error, std::nullopt);
}

// Another process keeps the database locked past the store's wait: the file
// stays queued, and its hand is stored once the lock is gone, with no
// further write to the file.
TEST_F(WatcherTest, AFileTheLockKeptOutIsStoredOnceTheLockIsGone) {
  database.db().set_busy_timeouts(persistence::kBusyTimeoutMs, 300);
  persistence::Database other;
  ASSERT_TRUE(other.open(database.file()).ok());
  ASSERT_TRUE(testing::exec_sql(other, "BEGIN IMMEDIATE").ok());
  const log::Capture logs;
  ASSERT_TRUE(start_hand_history_watcher(state, paths_with_enabled_flag({folder.path().string()}),
                                         database.handle(), announced.callback(), capture_new_hands,
                                         300ms)
                  .ok());
  append(folder.path() / "table.txt", testing::session_text({testing::kHandH1}));
  ASSERT_TRUE(wait_until([&] { return get_hh_watcher_status(state).last_error.has_value(); }));
  EXPECT_EQ(get_hh_watcher_status(state).last_error, "insert 100: database is locked");
  EXPECT_TRUE(logs.contains(log::Level::Warn, "insert 100: database is locked"));
  // Tried again while the lock stays, each try giving up.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(announced.count(), 0u);

  ASSERT_TRUE(testing::exec_sql(other, "COMMIT").ok());
  ASSERT_TRUE(wait_until([&] { return announced.count() == 1; }));
  EXPECT_EQ(database.scalar("SELECT COUNT(*) FROM imported_hands"), "1");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(announced.count(), 1u);
}

// A stop does not wait for a store that waits for another process's lock.
TEST_F(WatcherTest, AStopEndsAStoreWaitingForTheLock) {
  persistence::Database other;
  ASSERT_TRUE(other.open(database.file()).ok());
  ASSERT_TRUE(testing::exec_sql(other, "BEGIN IMMEDIATE").ok());
  ASSERT_TRUE(start_hand_history_watcher(state, paths_with_enabled_flag({folder.path().string()}),
                                         database.handle(), announced.callback(), capture_new_hands,
                                         300ms)
                  .ok());
  append(folder.path() / "table.txt", testing::session_text({testing::kHandH1}));
  std::this_thread::sleep_for(1000ms);  // past the quiet period: the store waits
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(stop_hh_watcher(state).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(database.scalar("SELECT COUNT(*) FROM imported_hands"), "0");
}

TEST(WatcherCandidates, OnlyTxtAndXmlInAnyCase) {
  EXPECT_TRUE(is_capture_candidate("/a/HANDS.TXT"));
  EXPECT_TRUE(is_capture_candidate("/a/b.Xml"));
  EXPECT_FALSE(is_capture_candidate("/a/b.txt.bak"));
  EXPECT_FALSE(is_capture_candidate("/a/b.log"));
  EXPECT_FALSE(is_capture_candidate("/a/txt"));
}

}  // namespace
}  // namespace veltraxin::commands
