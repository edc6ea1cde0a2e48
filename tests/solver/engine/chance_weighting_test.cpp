// Chance nodes: each dealt card counts with its real probability for every
// pair of live hands, checked against equities enumerated card by card.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "domain/runout.h"
#include "solver/engine/engine_fixture.h"
#include "solver/engine/exploitability.h"
#include "solver/engine/output.h"
#include "solver/engine/solver_engine.h"
#include "solver/evaluator.h"

namespace veltraxin::solver::engine {
namespace {

using testing::make_config;
using testing::SpotSpec;

// Neither player may bet: the hand is checked down on every street.
const domain::BetSizeRule kCheckDown{{}, /*allow_all_in=*/false, /*max_raises=*/0, {}};

bool shares_card(const domain::Combo& a, const domain::Combo& b) {
  return a.first == b.first || a.first == b.second || a.second == b.first ||
         a.second == b.second;
}

bool on_board(const domain::Combo& c, const std::vector<domain::Card>& board) {
  for (const domain::Card& card : board) {
    if (card == c.first || card == c.second) return true;
  }
  return false;
}

// The showdown share of `mine` against `theirs` over the given turn and river
// cards, every legal (turn, river) pair once. Cards held by either hand are
// skipped, as the deal would skip them.
double enumerated_equity(const domain::Combo& mine, const domain::Combo& theirs,
                         const std::vector<domain::Card>& flop,
                         const std::vector<domain::Card>& turns,
                         const std::vector<domain::Card>& rivers) {
  double share = 0.0;
  int deals = 0;
  const domain::Combo held[2] = {mine, theirs};
  auto live = [&](const domain::Card& c) {
    for (const auto& h : held) {
      if (h.first == c || h.second == c) return false;
    }
    return true;
  };
  for (const domain::Card& turn : turns) {
    if (!live(turn)) continue;
    for (const domain::Card& river : rivers) {
      if (river == turn || !live(river)) continue;
      std::vector<domain::Card> board = flop;
      board.push_back(turn);
      board.push_back(river);
      const uint64_t a = evaluate_hand_rank_reference(mine, board);
      const uint64_t b = evaluate_hand_rank_reference(theirs, board);
      share += a > b ? 1.0 : (a == b ? 0.5 : 0.0);
      ++deals;
    }
  }
  return share / deals;
}

std::vector<domain::Card> deck_without(const std::vector<domain::Card>& board) {
  std::vector<domain::Card> out;
  for (int i = 0; i < 52; ++i) {
    const domain::Card c = domain::card_from_index(i);
    if (std::find(board.begin(), board.end(), c) == board.end()) out.push_back(c);
  }
  return out;
}

SpotSpec checked_down_flop() {
  SpotSpec setup;
  setup.board = {"Ks", "Th", "4d"};
  setup.pot = 100;
  setup.stack = 100;
  setup.rule = kCheckDown;
  setup.oop = testing::range_of({"AhKh", "7c7d", "QsJs", "4c4h"});
  setup.ip = testing::range_of({"AcAd", "9h8h", "Kc2c", "JdTd"});
  setup.oop.combos["7c7d"] = 0.5;
  setup.ip.combos["9h8h"] = 0.25;
  setup.runouts.solve_turn = true;
  setup.runouts.solve_river = true;
  return setup;
}

// Each combo's root value over the opposing weight it can meet is its
// equity share of the pot, less the half it put in.
void expect_values_match_equities(const SolveConfig& config, const std::vector<double>& values,
                                  int side, const std::vector<domain::Card>& turns,
                                  const std::vector<domain::Card>& rivers) {
  const auto own = collect_weighted_combos(
      config.ranges[side == kOop ? domain::kOopRangeSlot : domain::kIpRangeSlot]);
  const auto opp = collect_weighted_combos(
      config.ranges[side == kOop ? domain::kIpRangeSlot : domain::kOopRangeSlot]);
  const auto& flop = config.spot.board.cards;
  const double pot = static_cast<double>(config.spot.pot_initial);
  ASSERT_EQ(values.size(), own.size());
  for (size_t i = 0; i < own.size(); ++i) {
    double weight = 0.0;
    double equity = 0.0;
    for (const EngineCombo& theirs : opp) {
      if (shares_card(own[i].cards, theirs.cards) || on_board(theirs.cards, flop)) continue;
      weight += theirs.weight;
      equity += theirs.weight * enumerated_equity(own[i].cards, theirs.cards, flop, turns, rivers);
    }
    ASSERT_GT(weight, 0.0);
    EXPECT_NEAR(values[i] / weight, equity / weight * pot - pot / 2.0, 1e-6)
        << "side " << side << " combo " << i;
  }
}

TEST(ChanceWeighting, CheckedDownFlopValuesAreExactEquityTimesPot) {
  const SolveConfig config = make_config(checked_down_flop());
  auto engine = new_solver_engine(config);
  initialize_solver(*engine);
  run_cfr_iteration(*engine);
  const auto rest = deck_without(config.spot.board.cards);
  for (int side : {kOop, kIp}) {
    // The iteration's own values at the root and the average-strategy walk's.
    const size_t count = engine->flat.combo_count(side);
    const double* walked = engine->flat.root_values[side].data();
    expect_values_match_equities(config, std::vector<double>(walked, walked + count), side, rest,
                                 rest);
    expect_values_match_equities(config, root_values(*engine, side, /*best_response=*/false),
                                 side, rest, rest);
  }
}

// A cut fan-out deals n of the L legal cards under every chance node: each
// child counts L / (n (L - 4)), so that on average over the sampled cards the
// estimate is the full runout's. Checked here for one combo pair, exactly.
TEST(ChanceWeighting, CutFanOutScalesEachChildByLegalOverDealt) {
  SpotSpec setup = checked_down_flop();
  setup.oop = testing::range_of({"AhKh"});
  setup.ip = testing::range_of({"JdTd"});
  setup.runouts.max_runout_cards = 12;
  const SolveConfig config = make_config(setup);
  auto engine = new_solver_engine(config);
  initialize_solver(*engine);
  run_cfr_iteration(*engine);
  const auto& flop = config.spot.board.cards;
  // The builder's own cut: which cards it deals is not under test here.
  auto dealt_over = [&](const std::vector<domain::Card>& board) {
    return domain::runout_card_list(board, setup.runouts);
  };
  const auto turns = dealt_over(flop);
  ASSERT_EQ(turns.size(), 12u);
  const domain::Combo mine = *domain::parse_combo_key("AhKh");
  const domain::Combo theirs = *domain::parse_combo_key("JdTd");
  // Sum over the sampled turns of the sampled rivers' payoffs, each weighted
  // as the chance nodes weight them.
  double expected = 0.0;
  for (const domain::Card& turn : turns) {
    if (shares_card(mine, {turn, turn}) || shares_card(theirs, {turn, turn})) continue;
    std::vector<domain::Card> turn_board = flop;
    turn_board.push_back(turn);
    const auto rivers = dealt_over(turn_board);
    double river_total = 0.0;
    for (const domain::Card& river : rivers) {
      if (shares_card(mine, {river, river}) || shares_card(theirs, {river, river})) continue;
      std::vector<domain::Card> board = turn_board;
      board.push_back(river);
      const uint64_t a = evaluate_hand_rank_reference(mine, board);
      const uint64_t b = evaluate_hand_rank_reference(theirs, board);
      river_total += a > b ? 50.0 : (a == b ? 0.0 : -50.0);
    }
    expected += river_total * 48.0 / (12.0 * 44.0);
  }
  expected *= 49.0 / (12.0 * 45.0);
  EXPECT_NEAR(engine->flat.root_values[kOop][0], expected, 1e-9);
  EXPECT_NEAR(root_values(*engine, kOop, /*best_response=*/false)[0], expected, 1e-9);
}

// Fingerprint of every table an iteration writes, bit for bit.
uint64_t table_fingerprint(const EngineTables& t) {
  uint64_t h = 1469598103934665603ULL;
  auto mix = [&](const void* data, size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ULL;
  };
  mix(t.tables.regrets.data(), t.tables.regrets.size() * sizeof(float));
  mix(t.tables.strategy_sums.data(), t.tables.strategy_sums.size() * sizeof(float));
  mix(t.tables.current_strategy.data(), t.tables.current_strategy.size() * sizeof(float));
  return h;
}

// A river spot deals no card: its solve is the same, bit for bit, as before
// chance nodes were weighted by the real card odds.
TEST(ChanceWeighting, RiverSpotKeepsItsExactTablesAndValues) {
  SpotSpec setup;
  setup.board = {"Ks", "Th", "7d", "4c", "2s"};
  setup.rule = {{0.5, 1.0}, /*allow_all_in=*/true, /*max_raises=*/2, {}};
  setup.oop = testing::range_of({"AhAd", "KhQh", "9c8c", "6h5h", "QdJd", "7c7h", "AsTs"});
  setup.ip = testing::range_of({"TdTc", "KdJc", "AcQc", "8h8d", "5c3c", "Kc9c", "JhJs"});
  setup.oop.combos["AhAd"] = 0.5;
  setup.ip.combos["8h8d"] = 0.25;
  SolveConfig config = make_config(setup);
  config.cfr_variant = CfrVariant::DCFR;
  auto engine = new_solver_engine(config);
  initialize_solver(*engine);
  for (int i = 0; i < 40; ++i) run_cfr_iteration(*engine);
  const auto [oop_value, ip_value] = average_strategy_root_values(*engine);
  EXPECT_EQ(table_fingerprint(engine->flat), 12052661788921577323ULL);
  EXPECT_EQ(std::bit_cast<uint64_t>(oop_value), 13867478296326143434ULL);
  EXPECT_EQ(std::bit_cast<uint64_t>(ip_value), 4644106259471367631ULL);
}

}  // namespace
}  // namespace veltraxin::solver::engine
