// One flop decision of a real heads-up cash hand analysed as the analysis
// worker analyses it: the hero calls a half-pot flop bet with 330-combo ranges
// on both sides, eight sampled turn cards, the request's half-pot, pot and
// all-in sizes. Reports where the time goes (tree and fingerprint, the solve's
// iterations, the result texts or maps, the library row, the comparison) and
// the bytes the library row stores. One run per benchmark: a flop solve takes
// seconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "solver_bench_support.h"
#include "analysis/comparator.h"
#include "commands/analysis_queue.h"
#include "commands/library.h"
#include "domain/fingerprint.h"
#include "solver/engine/api.h"
#include "core/events.h"
#include "core/worker_threads.h"
#include "domain/card.h"
#include "domain/combo.h"
#include "hand_history/decision_points.h"
#include "hand_history/pokerstars.h"
#include "persistence/db.h"
#include "persistence/imported_hand_store.h"
#include <sqlite3.h>

namespace {

using namespace veltraxin;

// The hand-history text parsed by both benchmarks; the first entry that
// collect_hero_decision_points returns for it is the decision under test, and its hero cards Ah Kd
// are the ones the map path adds to hero's range and strips from villain's.
constexpr std::string_view kHand =
    "PokerStars Hand #900: Hold'em No Limit ($0.50/$1 USD) - 2024/02/01 20:00:00 ET\n"
    "Table 'Gamma' 6-max Seat #1 is the button\n"
    "Seat 1: Hero ($100 in chips)\n"
    "Seat 2: Villain ($100 in chips)\n"
    "Hero: posts small blind $0.50\n"
    "Villain: posts big blind $1\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [Ah Kd]\n"
    "Hero: raises $2 to $3\n"
    "Villain: calls $2\n"
    "*** FLOP *** [Qs Jh 2h]\n"
    "Villain: bets $3\n"
    "Hero: calls $3\n"
    "*** TURN *** [Qs Jh 2h] [3d]\n"
    "Villain: checks\n"
    "Hero: checks\n"
    "*** RIVER *** [Qs Jh 2h 3d] [9s]\n"
    "Villain: checks\n"
    "Hero: checks\n"
    "*** SHOW DOWN ***\n"
    "Hero: shows [Ah Kd] (high card Ace)\n"
    "Villain: mucks hand\n"
    "Hero collected $12 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $12 | Rake $0\n"
    "Board [Qs Jh 2h 3d 9s]\n";

// Returns success for every event and keeps nothing, so the worker's progress messages cost only
// the virtual call.
class NullSink : public EventSink {
 public:
  Status emit(std::string_view, std::string_view) override { return {}; }
};

// The 330 strongest starting hands by a plain preflop order: pairs, then
// high cards, suited hands a little ahead of offsuit ones.
domain::PlayerRange top_range(std::size_t count) {
  // Pairs a combo's preflop score with its label, so the combos can be sorted and the labels read
  // back in score order.
  struct Scored {
    double score;
    std::string label;
  };
  std::vector<Scored> all;
  const std::vector<domain::Card> deck = domain::build_full_deck();
  // Visits every unordered pair of deck cards once, because j starts after i.
  for (std::size_t i = 0; i < deck.size(); ++i) {
    for (std::size_t j = i + 1; j < deck.size(); ++j) {
      const domain::Card a = deck[i];
      const domain::Card b = deck[j];
      const int high = std::max(a.rank, b.rank);
      const int low = std::min(a.rank, b.rank);
      // Worked example with ranks 12 and 11 of one suit: 12*15 + 11 + 8 = 199. A pair of rank 12
      // scores 12*15 + 12 + 60 + 12 = 264, which puts pairs above most high-card hands.
      double score = high * 15.0 + low;
      if (a.rank == b.rank) score += 60.0 + a.rank;
      if (a.suit == b.suit) score += 8.0;
      all.push_back({score, domain::format_card_pair_label(domain::make_combo(a, b))});
    }
  }
  // Suit variants of one hand share a score. The stable sort keeps their deck order, so the cut at
  // `count` takes the same combos on every run.
  std::stable_sort(all.begin(), all.end(),
                   [](const Scored& x, const Scored& y) { return x.score > y.score; });
  domain::PlayerRange range;
  // Stops at whichever is shorter, count or the combo list. Every chosen combo gets weight 1.0,
  // and a repeated label would collapse into one map entry.
  for (std::size_t k = 0; k < count && k < all.size(); ++k) range.combos[all[k].label] = 1.0;
  return range;
}

// A fresh database in a temporary folder; null when it cannot be made.
persistence::DatabaseHandle bench_database() {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "veltraxin_analysis_bench";
  // Removing the folder first means every benchmark starts from an empty database, with no rows
  // left over from an earlier run.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string data = folder.string();
  // The environment lookup answers only XDG_DATA_HOME, with the scratch folder, and reports every
  // other variable as unset.
  persistence::DatabaseHandle db = persistence::init_database(
      [&](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "XDG_DATA_HOME") return data;
        return std::nullopt;
      });
  // A failed migration turns into null, and the benchmarks skip on null.
  if (!persistence::run_migrations(*db).ok()) return nullptr;
  return db;
}

// The bytes of the library rows' stored texts.
double stored_bytes(persistence::Database& db) {
  // Stays 0.0 when there is no row. SUM over an empty table gives NULL, which
  // sqlite3_column_double also reads as 0.0.
  double bytes = 0.0;
  (void)db.with_connection([&](sqlite3* connection) -> Status {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection,
                       "SELECT SUM(length(spot_json) + length(tree_json) + length(range_oop_json) + "
                       "length(range_ip_json) + length(state_json) + length(strategy_json) + "
                       "length(ev_json)) FROM solve_library",
                       -1, &statement, nullptr);
    // A failed prepare leaves statement null, so the step is skipped; sqlite3_finalize treats null
    // as a no-op.
    if (statement && sqlite3_step(statement) == SQLITE_ROW) {
      bytes = sqlite3_column_double(statement, 0);
    }
    sqlite3_finalize(statement);
    return {};
  });
  return bytes;
}

// Runs the whole worker path once per round, with state.range(0) as the solve's iteration count.
void BM_FlopCallDecision(benchmark::State& state) {
  persistence::DatabaseHandle db = bench_database();
  if (!db) {
    state.SkipWithError("no database");
    return;
  }
  auto hand = hand_history::parse_pokerstars_hand(kHand);
  if (!hand.ok()) {
    state.SkipWithError(hand.error().message.c_str());
    return;
  }
  (void)persistence::save_imported_hand(*db, *hand);
  auto scanned = hand_history::collect_hero_decision_points(*hand).value();
  // std::get needs the first scanned entry to hold the DecisionPoint alternative, and throws
  // otherwise.
  const auto& flop_call = std::get<hand_history::DecisionPoint>(scanned.front());

  // The worker fills this vector through job.phase_times. It is cleared each round, so front()
  // belongs to the last round.
  std::vector<commands::DecisionPhaseTimes> times;
  for (auto _ : state) {
    times.clear();
    // Hero plays in position. Both ranges are the same 330 combos, and bets are half-pot and pot
    // with all-in and two raises. The status starts idle and the cancel flag unset. Events go to
    // the null sink.
    commands::AnalysisJob job{hand->id,
                              {flop_call},
                              /*hero_is_oop=*/false,
                              top_range(330),
                              top_range(330),
                              domain::BetSizeRule{{0.5, 1.0}, true, 2, std::nullopt},
                              static_cast<std::uint64_t>(state.range(0)),
                              std::make_shared<commands::AnalysisStatusCell>(
                                  analysis::AnalysisStatus{analysis::AnalysisIdle{}}),
                              std::make_shared<commands::AnalysisCancelFlag>(false),
                              db,
                              AppHandle(std::make_shared<NullSink>(),
                                        std::make_shared<WorkerThreads>())};
    // The vector is read after the loop, so it must outlive the worker call; it does, because it
    // is declared outside the loop.
    job.phase_times = &times;
    // A fresh solve each round: the library row of the last one would hit.
    (void)db->with_connection([](sqlite3* connection) -> Status {
      sqlite3_exec(connection, "DELETE FROM solve_library", nullptr, nullptr, nullptr);
      return {};
    });
    commands::run_analysis_worker(std::move(job));
  }
  // With no timings recorded, no counters are reported at all.
  if (times.empty()) return;
  const commands::DecisionPhaseTimes& t = times.front();
  // Adds up every phase except the solver iterations.
  const double outside = t.tree_ms + t.outputs_ms + t.save_ms + t.compare_ms;
  state.counters["iterations"] = static_cast<double>(state.range(0));
  state.counters["tree_ms"] = t.tree_ms;
  state.counters["iter_ms"] = t.iterations_ms;
  state.counters["outputs_ms"] = t.outputs_ms;
  state.counters["save_ms"] = t.save_ms;
  state.counters["compare_ms"] = t.compare_ms;
  // Worked example: 200 + 300 + 100 + 400 ms outside against 5000 ms of iterations gives 20. Zero
  // iteration time reports 0 instead of dividing by zero.
  state.counters["outside_pct"] = t.iterations_ms > 0 ? 100.0 * outside / t.iterations_ms : 0.0;
  // Read after the last round, so it counts only what that round saved, because the table is
  // emptied before each solve.
  state.counters["stored_MB"] = stored_bytes(*db) / 1e6;
  state.counters["nodes"] = static_cast<double>(t.tree_nodes);
  state.counters["peak_MiB"] = bench::peak_rss_mib();
}
// The same decision through the solve-with-maps path the worker used to take:
// the engine's strategy and EV maps, the library row written from the maps,
// the comparison reading the maps.
void BM_FlopCallDecisionThroughMaps(benchmark::State& state) {
  persistence::DatabaseHandle db = bench_database();
  if (!db) {
    state.SkipWithError("no database");
    return;
  }
  auto hand = hand_history::parse_pokerstars_hand(kHand);
  // The parse result is dereferenced without the ok() check that BM_FlopCallDecision makes.
  auto scanned = hand_history::collect_hero_decision_points(*hand).value();
  const auto& flop_call = std::get<hand_history::DecisionPoint>(scanned.front());
  const domain::PlayerRange range = top_range(330);
  using Clock = std::chrono::steady_clock;
  // Milliseconds since `from`, as a double.
  auto ms = [](Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
  };
  // Each round overwrites these, so the counters report the last round.
  double tree_ms = 0, iter_ms = 0, outputs_ms = 0, save_ms = 0, compare_ms = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    // false puts hero in position, matching hero_is_oop in the worker benchmark.
    const domain::SpotConfig spot = commands::analysis_decision_spot(flop_call, false);
    const domain::GameTree tree = commands::analysis_decision_tree(
        flop_call, spot, domain::BetSizeRule{{0.5, 1.0}, true, 2, std::nullopt});
    domain::PlayerRange hero = range;
    // Hero's own cards at full weight, whether or not the top-330 list holds them.
    hero.combos["KdAh"] = 1.0;
    domain::PlayerRange villain = range;
    // Drops every villain combo that shares a card with hero's Ah Kd.
    std::erase_if(villain.combos, [](const auto& entry) {
      return entry.first.find("Ah") != std::string::npos ||
             entry.first.find("Kd") != std::string::npos;
    });
    (void)domain::compute_exact_fingerprint(spot, tree, villain, hero);
    tree_ms = ms(start);
    // Villain goes in the OOP place and hero in the IP place, as hero is not OOP.
    solver::SolveConfig config = commands::analysis_solve_config(
        spot, tree, villain, hero, static_cast<std::uint64_t>(state.range(0)));
    solver::SolveState solve_state;
    solve_state.max_iterations = config.max_iterations;
    start = Clock::now();
    solver::engine::SolveOutput output = solver::engine::solve_with_external_cancel(
        config, solve_state, std::make_shared<std::atomic<bool>>(false));
    const double solve_ms = ms(start);
    iter_ms = static_cast<double>(output.state.elapsed_ms);
    // The engine's elapsed_ms covers the iterations; the rest of the call's wall time is taken as
    // building the strategy and EV maps.
    outputs_ms = solve_ms - iter_ms;
    start = Clock::now();
    (void)commands::save_solve_to_library(*db, "bench", std::nullopt, std::nullopt, config,
                                          output.state, output.strategy, output.ev);
    save_ms = ms(start);
    start = Clock::now();
    (void)analysis::compare_decision(flop_call, hero, villain,
                                     analysis::SolvedSpot{tree, output.strategy, output.ev},
                                     output.state.extended_quality, analysis::FreshSolve{"bench"});
    compare_ms = ms(start);
  }
  state.counters["iterations"] = static_cast<double>(state.range(0));
  state.counters["tree_ms"] = tree_ms;
  state.counters["iter_ms"] = iter_ms;
  state.counters["outputs_ms"] = outputs_ms;
  state.counters["save_ms"] = save_ms;
  state.counters["compare_ms"] = compare_ms;
  // The same percentage as the worker benchmark, from this path's phases.
  state.counters["outside_pct"] =
      iter_ms > 0 ? 100.0 * (tree_ms + outputs_ms + save_ms + compare_ms) / iter_ms : 0.0;
  state.counters["stored_MB"] = stored_bytes(*db) / 1e6;
  state.counters["peak_MiB"] = bench::peak_rss_mib();
}
// One round at 100 iterations, reported in seconds.
BENCHMARK(BM_FlopCallDecisionThroughMaps)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond);

// Two rounds, one at 100 and one at 300 iterations, to show how iteration time scales.
BENCHMARK(BM_FlopCallDecision)->Arg(100)->Arg(300)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return veltraxin::bench::run_quiet_benchmarks(argc, argv); }
