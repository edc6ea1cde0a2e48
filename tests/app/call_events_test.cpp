/*
 * Tests how CallEventPrinter writes call events to an event stream and, when it is given one, to a
 * results stream. Each event becomes one line wrapping its name and its payload text, and with the
 * progress flag a solve-progress event draws a bar on the event stream. A solve-complete payload
 * is copied whole to the results stream and summarised in one line on the event stream, and its
 * event line then drops the ev and strategy members. Payloads that do not read as a JSON object
 * pass through unsummarised.
 */
#include "app/call_events.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace veltraxin::app {
namespace {

// Rewinds first so the whole stream comes back wherever the printer left the position, which lets
// one test read the same file more than once.
std::string contents(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

// Iteration 50 of 200 gives the quarter-full bar checked below, and exploitability 12.5 is drawn
// with three decimals as 12.500.
const std::string kProgress =
    R"J({"elapsed_ms":1500,"exploitability":12.5,"exploitability_label":"Exploitability (mBB/hand)","iteration":50,"max_iterations":200,"phase":"solving"})J";
// Feeds the summary line: elapsed_ms 4200 prints as 4.2s, exploitability 3.25 as 3.250, and the
// id, label, quality and record id appear as written.
const std::string kComplete =
    R"J({"cancelled":false,"elapsed_ms":4200,"exploitability":3.25,"exploitability_label":"Exploitability (mBB/hand)","extended_quality":"Study","iteration":200,"library_record_id":"rec-1","solve_id":"s-1"})J";

TEST(CallEvents, EachEventIsOneJsonLineOnTheEventStream) {
  std::FILE* events = std::tmpfile();
  CallEventPrinter printer(events, nullptr, /*progress_bar=*/false);
  ASSERT_TRUE(printer.emit("solve-progress", kProgress).ok());
  ASSERT_TRUE(printer.emit("hh-capture-new-hand", R"({"id":"h"})").ok());
  // The payload text is embedded as given, not re-serialised, and each event ends with its own
  // newline.
  EXPECT_EQ(contents(events), R"({"event":"solve-progress","payload":)" + kProgress + "}\n" +
                                  R"({"event":"hh-capture-new-hand","payload":{"id":"h"}})" + "\n");
  std::fclose(events);
}

TEST(CallEvents, WaitingOnATerminalDrawsProgressAndSummarisesTheSolve) {
  std::FILE* events = std::tmpfile();
  std::FILE* results = std::tmpfile();
  CallEventPrinter printer(events, results, /*progress_bar=*/true);
  ASSERT_TRUE(printer.emit("solve-progress", kProgress).ok());
  ASSERT_TRUE(printer.emit("solve-complete", kComplete).ok());
  std::string drawn = contents(events);
  EXPECT_NE(drawn.find("\r[#######"), std::string::npos) << drawn;  // a quarter of 30
  EXPECT_NE(drawn.find("50/200"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("12.500"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("Solve s-1: 200 iterations, Exploitability (mBB/hand) 3.250, quality Study, "
                       "4.2s, library record rec-1\n"),
            std::string::npos)
      << drawn;
  // The results stream gets the raw completion payload once, newline-terminated, while the summary
  // stays on the event stream.
  EXPECT_EQ(contents(results), kComplete + "\n");
  std::fclose(events);
  std::fclose(results);
}

TEST(CallEvents, WaitingWithoutATerminalKeepsTheEventLinesAndAddsTheSummary) {
  std::FILE* events = std::tmpfile();
  std::FILE* results = std::tmpfile();
  CallEventPrinter printer(events, results, /*progress_bar=*/false);
  ASSERT_TRUE(printer.emit("solve-complete", kComplete).ok());
  // Without the bar, the JSON event line still comes first and the summary follows it.
  EXPECT_EQ(contents(events), R"({"event":"solve-complete","payload":)" + kComplete + "}\n" +
                                  "Solve s-1: 200 iterations, Exploitability (mBB/hand) 3.250, "
                                  "quality Study, 4.2s, library record rec-1\n");
  EXPECT_EQ(contents(results), kComplete + "\n");
  std::fclose(events);
  std::fclose(results);
}

// A finished solve's payload carries its maps; the summary reads around them.
TEST(CallEvents, SummaryReadsTheScalarsAroundTheSolvesMaps) {
  const std::string payload =
      R"J({"cancelled":false,"elapsed_ms":4200,"equity_realization":{"ip":{"equity":0.5}},)J"
      R"J("ev":{"data":{"root.0.0":{"AhKh":1.5}}},"exploitability":3.25,)J"
      R"J("exploitability_label":"Exploitability (mBB/hand)","extended_quality":"Study",)J"
      R"J("iteration":200,"library_record_id":"rec-1","solve_id":"s-1",)J"
      R"J("strategy":{"data":{"root:AhKh":{"0":0.25,"1":0.75}}},"sync_state":"local_only"})J";
  std::FILE* events = std::tmpfile();
  std::FILE* results = std::tmpfile();
  CallEventPrinter printer(events, results, /*progress_bar=*/true);
  ASSERT_TRUE(printer.emit("solve-complete", payload).ok());
  EXPECT_NE(contents(events).find("Solve s-1: 200 iterations, Exploitability (mBB/hand) 3.250, "
                                  "quality Study, 4.2s, library record rec-1\n"),
            std::string::npos)
      << contents(events);
  // The results copy keeps every map intact, even though the summary skipped over them.
  EXPECT_EQ(contents(results), payload + "\n");
  std::fclose(events);
  std::fclose(results);
}

// A waiting call prints the maps once, on stdout; its event line keeps every
// other member as it was written. A call that does not wait has no stdout
// copy, so its event line keeps the maps.
TEST(CallEvents, WaitedSolveEventLineLeavesTheMapsToStdout) {
  // The solve id and a strategy key hold escaped quotes and brackets, so dropping members must
  // follow JSON string escapes rather than count braces. A null exploitability prints as n/a.
  const std::string payload =
      R"J({"cancelled":false,"elapsed_ms":4200,"equity_realization":{"ip":{"equity":0.5}},)J"
      R"J("ev":{"data":{"root.0.0":{"AhKh":1.5}}},"exploitability":null,)J"
      R"J("exploitability_label":"Exploitability (mBB/hand)","extended_quality":"Study",)J"
      R"J("iteration":200,"library_record_id":"rec-1","solve_id":"s-\"1",)J"
      R"J("strategy":{"data":{"r\"}]\\[{:AhKh":{"0":0.25,"1":0.75}}},"sync_state":"local_only"})J";
  // The payload with only ev and strategy removed; equity_realization is also a map but stays.
  const std::string without_maps =
      R"J({"cancelled":false,"elapsed_ms":4200,"equity_realization":{"ip":{"equity":0.5}},)J"
      R"J("exploitability":null,)J"
      R"J("exploitability_label":"Exploitability (mBB/hand)","extended_quality":"Study",)J"
      R"J("iteration":200,"library_record_id":"rec-1","solve_id":"s-\"1",)J"
      R"J("sync_state":"local_only"})J";
  {
    std::FILE* events = std::tmpfile();
    std::FILE* results = std::tmpfile();
    CallEventPrinter printer(events, results, /*progress_bar=*/false);
    ASSERT_TRUE(printer.emit("solve-complete", payload).ok());
    // The summary prints the unescaped id, so s-\"1 in the JSON shows as s-"1.
    EXPECT_EQ(contents(events), R"({"event":"solve-complete","payload":)" + without_maps + "}\n" +
                                    "Solve s-\"1: 200 iterations, Exploitability (mBB/hand) n/a, "
                                    "quality Study, 4.2s, library record rec-1\n");
    EXPECT_EQ(contents(results), payload + "\n");
    std::fclose(events);
    std::fclose(results);
  }
  {
    std::FILE* events = std::tmpfile();
    CallEventPrinter printer(events, nullptr, /*progress_bar=*/false);
    ASSERT_TRUE(printer.emit("solve-complete", payload).ok());
    EXPECT_EQ(contents(events), R"({"event":"solve-complete","payload":)" + payload + "}\n");
    std::fclose(events);
  }
  // A text that does not read as an object goes out as it came, unsummarised.
  for (const std::string& broken : {payload.substr(0, payload.size() - 40), std::string("[1]")}) {
    std::FILE* events = std::tmpfile();
    std::FILE* results = std::tmpfile();
    CallEventPrinter printer(events, results, /*progress_bar=*/false);
    ASSERT_TRUE(printer.emit("solve-complete", broken).ok());
    EXPECT_EQ(contents(events), R"({"event":"solve-complete","payload":)" + broken + "}\n");
    EXPECT_EQ(contents(results), broken + "\n");
    std::fclose(events);
    std::fclose(results);
  }
}

}  // namespace
}  // namespace veltraxin::app
