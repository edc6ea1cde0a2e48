/*
 * Tests the hand-history watcher commands: starting it on folders, capturing hands as they are
 * appended to files, reporting errors, and stopping it. Capture is observed through the fixture's
 * RecordingEventSink, which the helpers poll because the watcher reports from its own thread. The
 * error tests read last_error from the status answer, while the settings and disclaimer commands
 * are checked in a fixed call sequence whose later answers depend on earlier ones.
 */
#include "support/app_fixture.h"
#include "support/pokerstars_hands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace veltraxin::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::size_t captured_events(const testing::RecordingEventSink& sink) {
  std::size_t count = 0;
  // The comparison is a bool, so each matching event adds 1 and every other event adds 0.
  for (const auto& event : sink.events()) count += event.name == "hh-capture-new-hand";
  return count;
}

// Polls every 20 ms for up to 3 s and returns false if the count of captured hands is not reached
// by then.
bool wait_for_events(const testing::RecordingEventSink& sink, std::size_t count) {
  auto deadline = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (captured_events(sink) >= count) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(WatcherCommands, CapturesEachNewHandOnceAndAnnouncesItsStoredRecord) {
  testing::AppFixture fixture;
  const fs::path hands = fixture.folder() / "hands";
  fs::create_directories(hands);
  const std::string d = hands.string();

  // The path list names the same folder twice plus a missing subfolder; the status must list the
  // folder once and report the missing one in last_error.
  auto started = fixture.call("start_hh_watcher", R"({"paths":[")" + d + R"(",")" + d + R"(/missing"]})");
  ASSERT_TRUE(started.ok) << started.json;
  EXPECT_EQ(started.json, R"({"enabled":true,"watched_paths":[")" + d +
                              R"("],"captured_this_session":0,"last_error":"Could not watch: )" + d +
                              R"J(/missing (not a directory)"})J");

  // A subfolder made after the start; the hand written in two parts.
  fs::create_directories(hands / "acct");
  const fs::path file = hands / "acct" / "session.txt";
  const std::string h1(testing::kHandH1);
  // Writing half a hand, pausing, then the rest checks that a partly written hand is not captured
  // early or twice; the blank lines after it end the hand.
  std::ofstream(file, std::ios::app) << h1.substr(0, h1.size() / 2);
  std::this_thread::sleep_for(150ms);
  std::ofstream(file, std::ios::app) << h1.substr(h1.size() / 2) << "\n\n\n";
  ASSERT_TRUE(wait_for_events(*fixture.sink, 1));
  EXPECT_NE(fixture.sink->events().back().payload_json.find(R"("hand_id":"100")"), std::string::npos);
  EXPECT_NE(fixture.sink->events().back().payload_json.find(R"("source":"RealtimeCapture")"),
            std::string::npos);

  std::ofstream(file, std::ios::app) << testing::kHandH2 << "\n\n\n";
  ASSERT_TRUE(wait_for_events(*fixture.sink, 2));
  // The pause gives any duplicate capture time to show up before the count is checked to be
  // exactly 2.
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(captured_events(*fixture.sink), 2u);

  auto status = fixture.call("get_hh_watcher_status", "{}");
  EXPECT_NE(status.json.find(R"("captured_this_session":2)"), std::string::npos) << status.json;
  // Stopping twice returns null both times; the second stop is harmless.
  EXPECT_EQ(fixture.call("stop_hh_watcher", "{}").json, "null");
  EXPECT_EQ(fixture.call("stop_hh_watcher", "{}").json, "null");
  EXPECT_NE(fixture.call("get_hh_watcher_status", "{}").json.find(R"("enabled":false)"),
            std::string::npos);
  EXPECT_EQ(fixture.call("list_imported_hands", "{}").json.find(R"("hand_id":"100")") !=
                std::string::npos,
            true);
}

// Returns the status JSON after the 13-character "last_error": key, for example "null}" when there
// is no error, or "" if the key is missing.
std::string last_error(testing::AppFixture& fixture) {
  auto status = fixture.call("get_hh_watcher_status", "{}");
  EXPECT_TRUE(status.ok) << status.error;
  auto at = status.json.find(R"("last_error":)");
  return at == std::string::npos ? "" : status.json.substr(at + 13);
}

TEST(WatcherCommands, FilesWithoutAnEndOrBadHandsNeverStallTheWatcherOrItsStop) {
  testing::AppFixture fixture;
  const fs::path hands = fixture.folder() / "hands";
  fs::create_directories(hands);
  auto started = fixture.call("start_hh_watcher", R"({"paths":[")" + hands.string() + R"("]})");
  ASSERT_TRUE(started.ok) << started.json;

  // A FIFO without a writer, a link to a device, a 2 GB sparse file.
  ASSERT_EQ(::mkfifo((hands / "fifo.txt").c_str(), 0600), 0);
  // Each of these entries could block or run for a long time if the watcher read it fully; the
  // test expects a read error instead.
  fs::create_symlink("/dev/zero", hands / "zero.txt");
  std::ofstream(hands / "sparse.txt").close();
  fs::resize_file(hands / "sparse.txt", 2ull << 30);
  auto deadline = std::chrono::steady_clock::now() + 3s;
  // Waits up to 3 s for last_error to change from null.
  while (last_error(fixture) == "null}" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(last_error(fixture).rfind("\"read " + hands.string(), 0), 0u) << last_error(fixture);

  // A hand that does not read between two that do: both stored, the bad one
  // reported.
  std::string h2(testing::kHandH2);
  // Removes the 22-character hero-cards line, so hand 101 fails to parse.
  h2.erase(h2.find("Dealt to Hero [Ah Kd]\n"), 22);
  std::this_thread::sleep_for(300ms);
  std::ofstream(hands / "session.txt") << testing::session_text({testing::kHandH1, h2, testing::kHandH3});
  // Only hands #100 and #103 are stored, giving two events; the failed hand shows up only in
  // last_error.
  ASSERT_TRUE(wait_for_events(*fixture.sink, 2));
  EXPECT_EQ(last_error(fixture),
            R"("parse 101: PokerStars parser error: Missing 'Dealt to' line for hero cards"})");

  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_EQ(fixture.call("stop_hh_watcher", "{}").json, "null");
  // Stopping must finish within a second even with the FIFO and device link still in the folder.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 1s);
}

// Runs the calls in order because settings and acknowledgement answers depend on the calls before
// them.
TEST(WatcherCommands, ArgumentsAndSettings) {
  testing::AppFixture fixture;
  struct Case {
    std::string command, body;
    bool ok;
    std::string answer;
  };
  // Starting the watcher does not change the stored settings, which stay disabled with no paths.
  // Settings accept a positional array as well as an object, path order is kept, and the
  // acknowledgement accepts only a boolean, not 1.
  std::vector<Case> cases{
      {"start_hh_watcher", R"({"paths":[3]})", false, "invalid args `paths` for command `start_hh_watcher`"},
      {"start_hh_watcher", R"({"paths":[]})", true,
       R"({"enabled":true,"watched_paths":[],"captured_this_session":0,"last_error":null})"},
      {"get_hh_watcher_settings", "{}", true, R"({"enabled":false,"paths":[]})"},
      {"set_hh_watcher_settings", R"({"settings":{"enabled":true,"paths":["/b","/a"]}})", true, "null"},
      {"get_hh_watcher_settings", "{}", true, R"({"enabled":true,"paths":["/b","/a"]})"},
      {"set_hh_watcher_settings", R"({"settings":[false,["/c"]]})", true, "null"},
      {"get_hh_watcher_settings", "{}", true, R"({"enabled":false,"paths":["/c"]})"},
      {"get_hh_capture_disclaimer_ack", "{}", true, "false"},
      {"set_hh_capture_disclaimer_ack", R"({"acknowledged":1})", false,
       "invalid args `acknowledged` for command `set_hh_capture_disclaimer_ack`"},
      {"set_hh_capture_disclaimer_ack", R"({"acknowledged":true})", true, "null"},
      {"get_hh_capture_disclaimer_ack", "{}", true, "true"},
      {"stop_hh_watcher", "{}", true, "null"},
  };
  for (const auto& c : cases) {
    auto answer = fixture.call(c.command, c.body);
    EXPECT_EQ(answer.ok, c.ok) << c.command << " " << c.body << ": " << answer.json << answer.error;
    if (c.ok) EXPECT_EQ(answer.json, c.answer) << c.command;
    else EXPECT_EQ(answer.error.rfind(c.answer, 0), 0u) << answer.error;
  }
}

}  // namespace
}  // namespace veltraxin::app
