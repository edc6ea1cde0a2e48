// The strategy and EV maps written straight to text agree byte for byte with
// the maps built first and then written in their tree form.
#include <gtest/gtest.h>

#include "json/record.h"
#include "json/writer.h"
#include "solver/engine/engine_fixture.h"
#include "solver/engine/output.h"
#include "solver/engine/solve_loop.h"

namespace veltraxin::solver::engine {
namespace {

using testing::make_config;
using testing::SpotSpec;

std::unique_ptr<SolverEngine> solved(const SolveConfig& config, int iterations) {
  auto engine = new_solver_engine(config);
  initialize_solver(*engine);
  for (int i = 0; i < iterations; ++i) run_cfr_iteration(*engine);
  if (iterations > 0) finalize_solve_tables(*engine);
  return engine;
}

TEST(OutputText, StrategyAndEvTextsEqualTheBuiltMapsWritten) {
  struct Case {
    const char* name;
    SpotSpec setup;
    int iterations;
  };
  std::mt19937_64 rng(11);
  SpotSpec river;
  river.board = {"Ks", "Th", "7d", "4c", "2s"};
  river.rule = {{0.5, 1.0}, /*allow_all_in=*/true, /*max_raises=*/2, {}};
  river.oop = testing::random_range(rng, testing::cards(river.board), 40);
  river.ip = testing::random_range(rng, testing::cards(river.board), 30);
  // A hand both sides hold, and one named in both card orders.
  river.oop.combos["AhAd"] = 0.5;
  river.ip.combos["AhAd"] = 0.7;
  river.oop.combos["QhJh"] = 0.4;
  river.oop.combos["JhQh"] = 0.9;

  SpotSpec turn = river;
  turn.board = {"Ks", "Th", "7d", "4c"};
  turn.rule = {{0.75}, /*allow_all_in=*/true, /*max_raises=*/1, {}};
  turn.oop = testing::random_range(rng, testing::cards(turn.board), 25);
  turn.ip = testing::random_range(rng, testing::cards(turn.board), 25);
  turn.runouts = {6, 3, /*solve_turn=*/true, /*solve_river=*/false};

  SpotSpec flop = turn;
  flop.board = {"Ks", "Th", "7d"};
  flop.rule = {{}, /*allow_all_in=*/true, /*max_raises=*/1, {}};
  flop.runouts = {3, 5, /*solve_turn=*/true, /*solve_river=*/true};

  // Enough keys and terminals that the texts are written in many pieces.
  SpotSpec wide = river;
  wide.oop = testing::random_range(rng, testing::cards(wide.board), 300);
  wide.ip = testing::random_range(rng, testing::cards(wide.board), 300);

  for (const Case& c : {Case{"river, before any iteration", river, 0}, Case{"river", river, 30},
                        Case{"flop with turn and river", flop, 12},
                        Case{"river, wide ranges", wide, 2}}) {
    const auto engine = solved(make_config(c.setup), c.iterations);
    EXPECT_EQ(write_strategy_json(*engine), json::to_text(json::to_value(build_strategy_map(*engine))))
        << c.name;
    EXPECT_EQ(write_ev_json(*engine), json::to_text(json::to_value(build_ev_map(*engine))))
        << c.name;
  }
}

}  // namespace
}  // namespace veltraxin::solver::engine
