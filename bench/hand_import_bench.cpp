// Folder import of a client's hand-history folder: files of 500 six-handed
// hands each, half PokerStars and half Winamax, every hand with five
// opponents drawn from a pool of regulars, so the figure covers reading,
// parsing, storing and the opponents' sightings. The database is a real file
// with SQLite's default durability, as the application opens it.
//
// The counter `hands_per_second` is the figure to compare.
//
// BM_ImportClientFolderAnswer makes the same import through the command
// table, as the page and `veltraxin call` do, over a whole history of
// 80,000 hands in 100 files, and reports the answer's size and the peak
// memory of the call beside the rate. Run alone on the same machine, with
// an answer of 269 MiB:
//
//   every hand kept as a record, the answer written at the end
//                                     990 MiB peak   2,220-2,650 hands/s
//   each hand's JSON written into the answer as it is stored
//                                     508 MiB peak   2,580-2,980 hands/s
//
// BM_StartupReparse times the first start after a parser change over such a
// folder of 20,000 hands, every row re-read and rewritten. Measured on the
// shared 8-core build machine (RelWithDebInfo, database in /tmp):
//
//   a transaction for each row        263 s    76 hands/s
//   rows rewritten 256 at a time       2.2 s    9,279 hands/s
//   (the import of the same folder     6.7 s    2,988 hands/s)
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/call.h"
#include "app/command_table.h"
#include "commands/hand_backfill.h"
#include "commands/hands.h"
#include "core/worker_threads.h"
#include "hand_history/parser_registry.h"
#include "json/writer.h"
#include "persistence/db.h"
#include "solver_bench_support.h"

namespace {

using namespace veltraxin;
namespace fs = std::filesystem;

constexpr int kHandsPerFile = 500;
constexpr int kOpponentPool = 300;

std::string opponent(int index) {
  return fmt::format("reg{:03}", index % kOpponentPool);
}

// A raise from the button, a call from the big blind and a flop bet that
// takes the pot; the opponents change from hand to hand.
std::string pokerstars_hand(int n, const std::vector<std::string>& v) {
  std::string t = fmt::format(
      "PokerStars Hand #{}: Hold'em No Limit ($0.05/$0.10 USD) - 2024/03/02 {:02}:{:02}:{:02} ET\n"
      "Table 'Bench {}' 6-max Seat #1 is the button\n",
      500000000 + n, (n / 3600) % 24, (n / 60) % 60, n % 60, n / kHandsPerFile);
  t += "Seat 1: Hero ($10.00 in chips)\n";
  for (int s = 0; s < 5; ++s) t += fmt::format("Seat {}: {} ($10.00 in chips)\n", s + 2, v[s]);
  t += fmt::format(
      "{0}: posts small blind $0.05\n"
      "{1}: posts big blind $0.10\n"
      "*** HOLE CARDS ***\n"
      "Dealt to Hero [Ah Kd]\n"
      "{2}: folds\n"
      "{3}: folds\n"
      "{4}: folds\n"
      "Hero: raises $0.20 to $0.30\n"
      "{0}: folds\n"
      "{1}: calls $0.20\n"
      "*** FLOP *** [2c 7h Ts]\n"
      "{1}: checks\n"
      "Hero: bets $0.30\n"
      "{1}: folds\n"
      "Uncalled bet ($0.30) returned to Hero\n"
      "Hero collected $0.65 from pot\n"
      "*** SUMMARY ***\n"
      "Total pot $0.65 | Rake $0\n"
      "Board [2c 7h Ts]\n"
      "Seat 1: Hero (button) collected ($0.65)\n"
      "Seat 2: {0} (small blind) folded before Flop\n"
      "Seat 3: {1} (big blind) folded on the Flop\n"
      "Seat 4: {2} folded before Flop (didn't bet)\n"
      "Seat 5: {3} folded before Flop (didn't bet)\n"
      "Seat 6: {4} folded before Flop (didn't bet)\n\n\n",
      v[0], v[1], v[2], v[3], v[4]);
  return t;
}

std::string winamax_hand(int n, const std::vector<std::string>& v) {
  std::string t = fmt::format(
      "Winamax Poker - CashGame - HandId: #7654321-{}-1709000000 - Holdem no limit "
      "(0.05\u20ac/0.10\u20ac) - 2024/03/02 {:02}:{:02}:{:02} UTC\n"
      "Table: 'Bench {}' 6-max (real money) Seat #1 is the button\n",
      n, (n / 3600) % 24, (n / 60) % 60, n % 60, n / kHandsPerFile);
  t += "Seat 1: Hero (10\u20ac)\n";
  for (int s = 0; s < 5; ++s) t += fmt::format("Seat {}: {} (10\u20ac)\n", s + 2, v[s]);
  t += fmt::format(
      "*** ANTE/BLINDS ***\n"
      "{0} posts small blind 0.05\u20ac\n"
      "{1} posts big blind 0.10\u20ac\n"
      "Dealt to Hero [Ah Kd]\n"
      "*** PRE-FLOP ***\n"
      "{2} folds\n"
      "{3} folds\n"
      "{4} folds\n"
      "Hero raises 0.20\u20ac to 0.30\u20ac\n"
      "{0} folds\n"
      "{1} calls 0.20\u20ac\n"
      "*** FLOP *** [2c 7h Ts]\n"
      "{1} checks\n"
      "Hero bets 0.30\u20ac\n"
      "{1} folds\n"
      "Hero collected 0.65\u20ac from pot\n"
      "*** SUMMARY ***\n"
      "Total pot 0.65\u20ac | No rake\n"
      "Board: [2c 7h Ts]\n"
      "Seat 1: Hero (button) won 0.65\u20ac\n\n",
      v[0], v[1], v[2], v[3], v[4]);
  return t;
}

// Writes `hands` hands into files of `hands_per_file`, alternating the rooms
// file by file.
void write_client_folder(const fs::path& folder, int hands, int hands_per_file = kHandsPerFile) {
  std::mt19937 rng(7);
  fs::create_directories(folder);
  for (int first = 0, file = 0; first < hands; first += hands_per_file, ++file) {
    const bool stars = file % 2 == 0;
    std::ofstream out(folder / fmt::format("session_{:03}.txt", file), std::ios::binary);
    for (int n = first; n < std::min(hands, first + hands_per_file); ++n) {
      // Five different regulars: a table never seats one player twice, and
      // a hand that does is refused as two hands' lines run together.
      std::vector<std::string> v;
      while (v.size() < 5) {
        std::string name = opponent(static_cast<int>(rng()));
        if (std::find(v.begin(), v.end(), name) == v.end()) v.push_back(std::move(name));
      }
      out << (stars ? pokerstars_hand(n, v) : winamax_hand(n, v));
    }
  }
}

fs::path scratch_folder(const char* name) {
  return fs::temp_directory_path() / fmt::format("veltraxin-bench-{}-{}", name, ::getpid());
}

void BM_ImportClientFolder(benchmark::State& state) {
  const int hands = static_cast<int>(state.range(0));
  const fs::path root = scratch_folder("import");
  fs::remove_all(root);
  write_client_folder(root / "hands", hands);
  std::size_t imported = 0;
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    persistence::Database db;
    const fs::path file = root / fmt::format("run{}.db", run++);
    if (!db.open(file) || !persistence::run_migrations(db)) {
      state.SkipWithError("could not open the database");
      break;
    }
    state.ResumeTiming();
    auto summary = commands::import_hand_history_folder(db, (root / "hands").string());
    if (!summary) {
      state.SkipWithError(summary.error().message.c_str());
      break;
    }
    if (!summary->failures.empty()) {
      state.SkipWithError(summary->failures.front().error.c_str());
      break;
    }
    imported += summary->imported.size();
  }
  state.counters["hands_per_second"] =
      benchmark::Counter(static_cast<double>(imported), benchmark::Counter::kIsRate);
  fs::remove_all(root);
}
BENCHMARK(BM_ImportClientFolder)
    ->Arg(2'000)
    ->Arg(20'000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

class IgnoredEvents : public EventSink {
 public:
  Status emit(std::string_view, std::string_view) override { return {}; }
};

// The folder import as a call makes it: through the command table, into a
// fresh database file, the answer written whole. `peak_MiB` is the process's
// peak resident memory during the call (the peak is reset before it);
// `answer_MiB` the answer's size.
void BM_ImportClientFolderAnswer(benchmark::State& state) {
  const int hands = static_cast<int>(state.range(0));
  const int files = static_cast<int>(state.range(1));
  const fs::path root = scratch_folder("answer");
  fs::remove_all(root);
  write_client_folder(root / "hands", hands, (hands + files - 1) / files);
  std::string arguments = "{\"path\":";
  json::write_string(arguments, (root / "hands").string());
  arguments += '}';
  std::size_t answer_bytes = 0;
  double peak = 0.0;
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    app::SharedState shared;
    shared.database = std::make_shared<persistence::Database>();
    const fs::path file = root / fmt::format("run{}.db", run++);
    if (!shared.database->open(file) || !persistence::run_migrations(*shared.database)) {
      state.SkipWithError("could not open the database");
      break;
    }
    app::CommandTable table(
        shared, AppHandle(std::make_shared<IgnoredEvents>(), std::make_shared<WorkerThreads>()));
    std::optional<app::Answer> answer;
    if (!bench::reset_peak_rss()) {
      state.SkipWithError("could not reset the peak memory figure");
      break;
    }
    state.ResumeTiming();
    app::invoke_or_reject(table, "import_hand_history_folder", app::CallPayload{false, arguments},
                          [&answer](app::Answer a) { answer = std::move(a); });
    state.PauseTiming();
    peak = std::max(peak, bench::peak_rss_mib());
    if (!answer || !answer->ok) {
      state.SkipWithError(answer ? answer->error.c_str() : "the call did not answer");
      break;
    }
    if (!answer->json.ends_with(R"("duplicates":[],"failures":[]})")) {
      state.SkipWithError("a hand was not imported as new");
      break;
    }
    answer_bytes = answer->json.size();
    answer.reset();
    state.ResumeTiming();
  }
  state.counters["hands_per_second"] = benchmark::Counter(
      static_cast<double>(hands) * static_cast<double>(run), benchmark::Counter::kIsRate);
  state.counters["answer_MiB"] = static_cast<double>(answer_bytes) / (1024.0 * 1024.0);
  state.counters["peak_MiB"] = peak;
  fs::remove_all(root);
}
BENCHMARK(BM_ImportClientFolderAnswer)
    ->Args({80'000, 100})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// A fresh scratch folder `root` with `hands` hands written into root/hands
// and imported once into root/hands.db; false (the folder removed) when the
// import fails.
bool import_folder_once(persistence::Database& db, const fs::path& root, int hands) {
  fs::remove_all(root);
  write_client_folder(root / "hands", hands);
  if (db.open(root / "hands.db") && persistence::run_migrations(db) &&
      commands::import_hand_history_folder(db, (root / "hands").string())) {
    return true;
  }
  fs::remove_all(root);
  return false;
}

// The same folder imported again into a database that holds it already:
// every hand a duplicate, as when the user imports a folder twice.
void BM_ReimportClientFolder(benchmark::State& state) {
  const int hands = static_cast<int>(state.range(0));
  const fs::path root = scratch_folder("reimport");
  persistence::Database db;
  if (!import_folder_once(db, root, hands)) {
    state.SkipWithError("could not import the folder the first time");
    return;
  }
  std::size_t repeated = 0;
  for (auto _ : state) {
    auto summary = commands::import_hand_history_folder(db, (root / "hands").string());
    if (!summary || !summary->imported.empty()) {
      state.SkipWithError(summary ? "a hand was stored again" : summary.error().message.c_str());
      break;
    }
    repeated += summary->duplicates.size();
  }
  state.counters["hands_per_second"] =
      benchmark::Counter(static_cast<double>(repeated), benchmark::Counter::kIsRate);
  fs::remove_all(root);
}
BENCHMARK(BM_ReimportClientFolder)
    ->Arg(20'000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The first start after a parser change: every hand of the imported folder
// is stored under an older parser's tag and is re-read from its raw text and
// rewritten, before the first command is answered.
void BM_StartupReparse(benchmark::State& state) {
  const int hands = static_cast<int>(state.range(0));
  const fs::path root = scratch_folder("reparse");
  persistence::Database db;
  if (!import_folder_once(db, root, hands)) {
    state.SkipWithError("could not import the folder");
    return;
  }
  const auto registry = hand_history::build_parser_registry();
  std::uint64_t refreshed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto aged = db.with_connection([](sqlite3* connection) -> Status {
      if (sqlite3_exec(connection, "UPDATE imported_hands SET parser_version = 'older'", nullptr,
                       nullptr, nullptr) != SQLITE_OK) {
        return make_error(sqlite3_errmsg(connection));
      }
      return {};
    });
    if (!aged) {
      state.SkipWithError(aged.error().message.c_str());
      break;
    }
    state.ResumeTiming();
    auto tally = commands::backfill_reparse_hands(db, registry);
    if (!tally || tally->failed != 0) {
      state.SkipWithError(tally ? "a hand failed to re-parse" : tally.error().message.c_str());
      break;
    }
    refreshed += tally->refreshed;
  }
  state.counters["hands_per_second"] =
      benchmark::Counter(static_cast<double>(refreshed), benchmark::Counter::kIsRate);
  fs::remove_all(root);
}
BENCHMARK(BM_StartupReparse)->Arg(20'000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
