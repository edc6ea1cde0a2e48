// Whole solves on small spots with known answers.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "solver/engine/api.h"
#include "solver/engine/engine_fixture.h"
#include "solver/engine/exploitability.h"
#include "solver/engine/output.h"
#include "solver/engine/solve_loop.h"
#include "solver/evaluator.h"

namespace veltraxin::solver::engine {
namespace {

using testing::make_config;
using testing::SpotSpec;

// River, pot 100, stacks 100, half-pot bets only. OOP holds as many nut
// straights as pure air; IP holds top pair, which beats the air only. Facing
// the half-pot bet, IP must call 2/3 of the time to keep OOP's bluffs
// indifferent (a bluff risks 50 to win 50 plus IP's half of the pot).
SpotSpec polarised_river() {
  SpotSpec setup;
  setup.board = {"2c", "7d", "9h", "Js", "Kc"};
  setup.pot = 100;
  setup.stack = 100;
  // Half the pot is the only bet size, with no all-in, so after OOP bets IP can only fold or call.
  setup.rule = {{0.5}, /*allow_all_in=*/false, /*max_raises=*/1, {}};
  setup.oop = testing::range_of({"TdQd", "ThQh", "TsQs", "TcQc", "3d4d", "3h4h", "3s4s", "3c4c"});
  // No IP card appears on the board or in OOP's range, so every OOP/IP pairing is live and the 2/3
  // figure needs no blocker adjustment.
  setup.ip = testing::range_of({"KdAd", "KhAh", "KsAs"});
  return setup;
}

// Averages the Call probability at root.1 over IP's combos. Each combo counts once whatever its
// weight, and the IP range must be non-empty or the final division is by zero.
double calling_frequency(const StrategyMap& strategy, const SolveConfig& config) {
  // root.1: IP facing the bet, actions [Fold, Call].
  const auto& node = config.tree.nodes.at("root.1");
  // Column 1 of every row is read as the call probability, so this checks that the action there
  // really is Call.
  EXPECT_EQ(node.actions.at(1).kind, domain::ActionKind::Call);
  double total = 0.0;
  int combos = 0;
  for (const auto& [key, weight] : config.ranges[domain::kIpRangeSlot].combos) {
    const auto combo = domain::parse_combo_key(key);
    // Strategy rows are keyed "node:label"; `at` throws if a combo has no row at root.1.
    total += strategy.data.at("root.1:" + domain::format_card_pair_label(*combo)).at(1);
    ++combos;
  }
  return total / combos;
}

// Runs 2000 iterations and samples exploitability at iterations 100 and 2000. The later value must
// be under a quarter of the earlier one, and IP's call rate must land within 0.05 of 2/3.
TEST(ToyRiverGame, BluffCatcherCallsTwoThirdsAgainstAHalfPotBet) {
  SolveConfig config = make_config(polarised_river());
  auto engine = new_solver_engine(config);
  initialize_solver(*engine);
  std::vector<double> exploitability;
  for (int i = 1; i <= 2000; ++i) {
    run_cfr_iteration(*engine);
    if (i == 100 || i == 2000) exploitability.push_back(*compute_exploitability(*engine));
  }
  EXPECT_LT(exploitability[1], exploitability[0] / 4.0);
  // The tables are finalized before the strategy map is built from them, the same order the second
  // test uses.
  finalize_solve_tables(*engine);
  EXPECT_NEAR(calling_frequency(build_strategy_map(*engine), config), 2.0 / 3.0, 0.05);
}

// ---- An independent best response: brute force over pure strategies ----

// The average strategy of every (node, combo) as the strategy map reports it.
struct Policy {
  // Holds references only, so a Policy must not outlive the config and strategy it was built from.
  const SolveConfig& config;
  const StrategyMap& strategy;
  double prob(const std::string& node, const domain::Combo& combo, size_t action) const {
    return strategy.data.at(node + ":" + domain::format_card_pair_label(combo)).at(action);
  }
};

// Halves the pot after taking out the chips one side put in beyond the other. Example: OOP bets 50
// into 100 with 200 stacks, giving pot 150 and stacks 150 and 200, so (150 - 50) / 2 = 50.
double stake_of(const domain::GameTreeNode& node, double rake_free_pot) {
  const double oop = static_cast<double>(node.stack_of(domain::PlayerSide::OOP));
  const double ip = static_cast<double>(node.stack_of(domain::PlayerSide::IP));
  return (rake_free_pot - std::fabs(oop - ip)) / 2.0;
}

// Payoff to `player` holding `mine` against `theirs` at a terminal.
double payoff(const SolveConfig& config, const domain::GameTreeNode& node,
              domain::PlayerSide player, const domain::Combo& mine, const domain::Combo& theirs) {
  // The raw pot is passed, so these payoffs carry no rake.
  const double stake = stake_of(node, static_cast<double>(node.pot));
  using domain::TerminalKind;
  // Any non-fold terminal is scored as a showdown on the spot's full board: the higher reference
  // rank wins the stake and equal ranks split for 0.
  if (node.terminal_kind == TerminalKind::FoldIp || node.terminal_kind == TerminalKind::FoldOop) {
    const auto winner = node.terminal_kind == TerminalKind::FoldIp ? domain::PlayerSide::IP
                                                                   : domain::PlayerSide::OOP;
    return winner == player ? stake : -stake;
  }
  const auto& board = config.spot.board.cards;
  const uint64_t a = evaluate_hand_rank_reference(mine, board);
  const uint64_t b = evaluate_hand_rank_reference(theirs, board);
  return a > b ? stake : (a < b ? -stake : 0.0);
}

// Expected payoff of `mine` against `theirs` when `player` follows `choose`
// (a pure choice per node, or null for the average strategy) and the
// opponent its average strategy.
double line_value(const SolveConfig& config, const Policy& policy, const std::string& id,
                  domain::PlayerSide player, const domain::Combo& mine, const domain::Combo& theirs,
                  const std::map<std::string, size_t>* choose) {
  const auto& node = config.tree.nodes.at(id);
  if (node.is_terminal) return payoff(config, node, player, mine, theirs);
  const bool mine_to_act = node.active_player == player;
  double total = 0.0;
  for (size_t a = 0; a < node.actions.size(); ++a) {
    // Actions without a child entry contribute nothing.
    const auto child = node.children.find(domain::action_key(node.actions[a]));
    if (child == node.children.end()) continue;
    double p;
    // At the player's own nodes a pure choice puts all weight on one action. Without a choice, or
    // at the opponent's nodes, the acting combo's average-strategy row is used.
    if (mine_to_act && choose) {
      p = choose->at(id) == a ? 1.0 : 0.0;
    } else {
      p = policy.prob(id, mine_to_act ? mine : theirs, a);
    }
    // Skipping zero-probability branches avoids recursion without changing the sum.
    if (p == 0.0) continue;
    total += p * line_value(config, policy, child->second, player, mine, theirs, choose);
  }
  return total;
}

// Returns how much `player` gains by best-responding instead of playing the average strategy. Both
// totals are weighted by own-combo weight times opponent-combo weight, and the difference is
// clamped at zero.
double player_gain(const SolveConfig& config, const Policy& policy, domain::PlayerSide player) {
  const auto& own = config.ranges[domain::range_slot(player)].combos;
  const auto& opp = config.ranges[domain::range_slot(domain::opponent_of(player))].combos;
  std::vector<std::string> decision_nodes;
  for (const auto& [id, node] : config.tree.nodes) {
    if (!node.is_terminal && node.active_player == player && !node.actions.empty()) {
      decision_nodes.push_back(id);
    }
  }
  double best_total = 0.0;
  double average_total = 0.0;
  for (const auto& [own_key, own_weight] : own) {
    const auto mine = *domain::parse_combo_key(own_key);
    const auto value_with = [&](const std::map<std::string, size_t>* choose) {
      double v = 0.0;
      for (const auto& [opp_key, opp_weight] : opp) {
        const auto theirs = *domain::parse_combo_key(opp_key);
        // Hands that share a card cannot be dealt together, so such pairs are left out of both
        // totals.
        if (mine.first == theirs.first || mine.first == theirs.second ||
            mine.second == theirs.first || mine.second == theirs.second) {
          continue;
        }
        v += opp_weight * line_value(config, policy, "root", player, mine, theirs, choose);
      }
      return v;
    };
    // Every pure strategy: one action per decision node of the player.
    std::map<std::string, size_t> choice;
    for (const auto& id : decision_nodes) choice[id] = 0;
    // The best response is chosen per own combo, which is valid because each combo's actions are
    // chosen independently.
    double best = -1e300;
    while (true) {
      best = std::max(best, value_with(&choice));
      size_t k = 0;
      for (; k < decision_nodes.size(); ++k) {
        const auto& id = decision_nodes[k];
        if (++choice[id] < config.tree.nodes.at(id).actions.size()) break;
        choice[id] = 0;
      }
      if (k == decision_nodes.size()) break;
    }
    best_total += own_weight * best;
    average_total += own_weight * value_with(nullptr);
  }
  return std::max(0.0, best_total - average_total);
}

TEST(Exploitability, EqualsABruteForceBestResponse) {
  SpotSpec setup;
  setup.board = {"Ks", "Th", "7d", "4c", "2s"};
  setup.stack = 100;
  setup.rule = {{0.5}, /*allow_all_in=*/true, /*max_raises=*/1, {}};
  setup.oop = testing::range_of({"AhAd", "KhQh", "9c8c", "6h5h", "QdJd"});
  setup.ip = testing::range_of({"TdTc", "KdJc", "AcQc", "8h8d", "5c3c"});
  // Uneven weights make the check depend on combo weighting, not just on which combos are present.
  setup.oop.combos["AhAd"] = 0.5;
  setup.ip.combos["8h8d"] = 0.25;
  SolveConfig config = make_config(setup);
  auto engine = new_solver_engine(config);
  initialize_solver(*engine);
  // Only 60 iterations, so the strategy stays far enough from equilibrium for exploitability to
  // exceed 1.
  for (int i = 0; i < 60; ++i) run_cfr_iteration(*engine);
  const double reported = *compute_exploitability(*engine);
  finalize_solve_tables(*engine);
  const StrategyMap strategy = build_strategy_map(*engine);
  const Policy policy{config, strategy};
  double w_oop = 0.0, w_ip = 0.0;
  for (const auto& [k, w] : setup.oop.combos) w_oop += w;
  for (const auto& [k, w] : setup.ip.combos) w_ip += w;
  // The two gains are divided by the product of the total range weights and scaled by 1000 so they
  // can be compared with the engine's figure. Agreement is required to a relative 1e-4.
  const double independent = (player_gain(config, policy, domain::PlayerSide::OOP) +
                              player_gain(config, policy, domain::PlayerSide::IP)) /
                             (w_oop * w_ip) * 1000.0;
  EXPECT_GT(reported, 1.0);
  EXPECT_NEAR(reported, independent, 1e-4 * reported);
}

}  // namespace
}  // namespace veltraxin::solver::engine
