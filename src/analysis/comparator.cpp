#include "analysis/comparator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "domain/card.h"
#include "domain/combo.h"
#include "solver/engine/terminal_payoff.h"
#include "solver/evaluator.h"

namespace veltraxin::analysis {

namespace {

using domain::ActionKind;
using domain::GameTree;
using domain::GameTreeNode;

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

double probability(const std::unordered_map<std::uint64_t, double>* entry, std::size_t index) {
  if (!entry) return 0.0;
  auto it = entry->find(index);
  return it == entry->end() ? 0.0 : it->second;
}

bool is_chance_node(const GameTreeNode& node) {
  return node.has_runout_action() || (node.actions.empty() && node.board.has_value());
}

// One villain combo that can be dealt beside the hero's cards and the board.
struct VillainCombo {
  std::string label;
  std::uint64_t cards = 0;
  double weight = 0.0;
};

std::uint64_t board_mask(const domain::Board& board) {
  std::uint64_t mask = 0;
  for (const domain::Card& card : board.cards) {
    if (domain::is_valid_card(card)) mask |= domain::card_bit(card);
  }
  return mask;
}

// The deepest line the value walk follows. The engine refuses deeper trees,
// and a stored tree is only walked after its structure was checked, so this
// only guards the stack against a tree from elsewhere.
constexpr std::size_t kMaxWalkDepth = 512;

// The hero's value of each action at the hero's node, for one hand against
// the villain range that reaches the node, in chips. Below the node both
// players play the solve's average strategies: the hero's hand its own, each
// villain combo its own, so a line the hero's hand never takes is priced all
// the same. The walk returns, per villain combo, the hero's expected payoff
// against that combo; the combos' reach at the node weights them only at the
// end. Terminals pay as the engine pays: a fold moves the fold stake, a
// showdown the showdown stake to the better hand, nothing on a tie.
class HeroNodeValues {
 public:
  HeroNodeValues(const GameTree& tree, StrategyReader& reader, const domain::SpotConfig& spot,
                 std::size_t hero_handle, std::uint64_t hero_cards, domain::PlayerSide hero_side,
                 std::vector<VillainCombo> villain)
      : tree_(tree),
        reader_(reader),
        spot_(spot),
        hero_handle_(hero_handle),
        hero_cards_(hero_cards),
        hero_side_(hero_side),
        spot_board_(board_mask(spot.board)),
        villain_(std::move(villain)) {
    handles_.reserve(villain_.size());
    for (const VillainCombo& combo : villain_) {
      handles_.push_back(reader_.combo_handle(domain::opponent_of(hero_side), combo.label));
    }
  }

  // The villain combos' reach at `node`, with the villain's strategy along
  // `path` (the nodes from the root to `node`). A node with one action passes
  // the reach on unchanged: that is the whole of a forced line.
  std::vector<double> reach_along(const std::vector<const GameTreeNode*>& path,
                                  const std::vector<std::size_t>& taken) {
    std::vector<double> reach(villain_.size());
    for (std::size_t c = 0; c < villain_.size(); ++c) reach[c] = villain_[c].weight;
    std::vector<double> row;
    for (std::size_t k = 0; k < path.size(); ++k) {
      const GameTreeNode& node = *path[k];
      if (node.actions.size() <= 1 || node.active_player == hero_side_ || is_chance_node(node)) {
        continue;
      }
      for (std::size_t c = 0; c < villain_.size(); ++c) {
        if (!(reach[c] > 0.0)) continue;
        strategy_row(node, handles_[c], row);
        reach[c] *= row[taken[k]];
      }
    }
    return reach;
  }

  // Chips, or none when no villain combo reaches the node.
  std::vector<std::optional<double>> action_values(const GameTreeNode& node,
                                                   const std::vector<double>& reach) {
    std::vector<std::optional<double>> out(node.actions.size());
    double total = 0.0;
    for (std::size_t c = 0; c < villain_.size(); ++c) {
      if ((villain_[c].cards & spot_board_) == 0) total += reach[c];
    }
    if (!(total > 0.0)) return out;
    for (std::size_t a = 0; a < node.actions.size(); ++a) {
      const GameTreeNode* child = child_of(node, node.actions[a]);
      if (!child) continue;
      const std::vector<double> values = value(*child, 1);
      if (aborted_) return std::vector<std::optional<double>>(node.actions.size());
      double sum = 0.0;
      for (std::size_t c = 0; c < villain_.size(); ++c) {
        if ((villain_[c].cards & spot_board_) == 0 && reach[c] > 0.0) sum += reach[c] * values[c];
      }
      out[a] = sum / total;
    }
    return out;
  }

  const GameTreeNode* child_of(const GameTreeNode& node, const domain::Action& action) const {
    auto it = node.children.find(domain::action_key(action));
    return it == node.children.end() ? nullptr : tree_.find(it->second);
  }

 private:
  // The combo's probabilities at the node, one per action; uniform when the
  // solve holds no entry or an entry without weight.
  void strategy_row(const GameTreeNode& node, std::optional<std::size_t> handle,
                    std::vector<double>& row) {
    const std::size_t n = node.actions.size();
    row.assign(n, 0.0);
    double sum = 0.0;
    if (handle && reader_.read(node, *handle, row)) {
      for (double& p : row) {
        p = std::isfinite(p) && p > 0.0 ? p : 0.0;
        sum += p;
      }
    }
    if (!(sum > 0.0)) {
      row.assign(n, n == 0 ? 0.0 : 1.0 / static_cast<double>(n));
      return;
    }
    for (double& p : row) p /= sum;
  }

  std::vector<double> value(const GameTreeNode& node, std::size_t depth) {
    std::vector<double> out(villain_.size(), 0.0);
    if (depth > kMaxWalkDepth) {
      aborted_ = true;
      return out;
    }
    if (node.is_terminal) {
      terminal_value(node, out);
    } else if (is_chance_node(node)) {
      chance_value(node, depth, out);
    } else if (node.actions.empty()) {
      // A node left without actions pays nothing.
    } else if (node.active_player == hero_side_) {
      hero_value(node, depth, out);
    } else {
      villain_value(node, depth, out);
    }
    return out;
  }

  void terminal_value(const GameTreeNode& node, std::vector<double>& out) {
    if (!node.terminal_kind) return;
    const std::uint64_t oop = node.stack_of(domain::PlayerSide::OOP);
    const std::uint64_t ip = node.stack_of(domain::PlayerSide::IP);
    const domain::TerminalKind kind = *node.terminal_kind;
    if (kind == domain::TerminalKind::FoldIp || kind == domain::TerminalKind::FoldOop) {
      const domain::PlayerSide winner =
          kind == domain::TerminalKind::FoldIp ? domain::PlayerSide::IP : domain::PlayerSide::OOP;
      const double stake = solver::engine::fold_stake(node.pot, oop, ip);
      std::fill(out.begin(), out.end(), winner == hero_side_ ? stake : -stake);
      return;
    }
    const double stake =
        solver::engine::showdown_stake(node.pot, oop, ip, spot_.rake_pct, spot_.rake_cap);
    const std::uint64_t board = node.board ? board_mask(*node.board) : spot_board_;
    const std::vector<std::uint64_t>& ranks = villain_ranks(board);
    if ((hero_cards_ & board) != 0 || std::popcount(hero_cards_ | board) < 5 ||
        std::popcount(hero_cards_ | board) > 7) {
      return;
    }
    const std::uint64_t hero = solver::evaluate_card_mask(hero_cards_ | board);
    for (std::size_t c = 0; c < villain_.size(); ++c) {
      if ((villain_[c].cards & board) != 0) continue;
      out[c] = hero > ranks[c] ? stake : (hero < ranks[c] ? -stake : 0.0);
    }
  }

  // Villain hand values on a board, computed once per board.
  const std::vector<std::uint64_t>& villain_ranks(std::uint64_t board) {
    auto [it, fresh] = ranks_.try_emplace(board);
    if (fresh) {
      it->second.assign(villain_.size(), 0);
      const int cards = std::popcount(board) + 2;
      if (cards >= 5 && cards <= 7) {
        for (std::size_t c = 0; c < villain_.size(); ++c) {
          if ((villain_[c].cards & board) == 0) {
            it->second[c] = solver::evaluate_card_mask(villain_[c].cards | board);
          }
        }
      }
    }
    return it->second;
  }

  // Each villain combo's mean over the dealt cards that neither hand holds.
  void chance_value(const GameTreeNode& node, std::size_t depth, std::vector<double>& out) {
    std::vector<double> counts(villain_.size(), 0.0);
    for (const domain::Action& action : node.actions) {
      if (action.kind != ActionKind::RunoutCard || !action.amount || *action.amount >= 52) continue;
      const std::uint64_t dealt = std::uint64_t{1} << *action.amount;
      if ((dealt & hero_cards_) != 0) continue;
      const GameTreeNode* child = child_of(node, action);
      if (!child) continue;
      const std::vector<double> values = value(*child, depth + 1);
      for (std::size_t c = 0; c < villain_.size(); ++c) {
        if ((villain_[c].cards & dealt) != 0) continue;
        out[c] += values[c];
        counts[c] += 1.0;
      }
    }
    for (std::size_t c = 0; c < villain_.size(); ++c) {
      if (counts[c] > 0.0) out[c] /= counts[c];
    }
  }

  void hero_value(const GameTreeNode& node, std::size_t depth, std::vector<double>& out) {
    std::vector<double> row;
    strategy_row(node, hero_handle_, row);
    for (std::size_t a = 0; a < node.actions.size(); ++a) {
      if (!(row[a] > 0.0)) continue;
      const GameTreeNode* child = child_of(node, node.actions[a]);
      if (!child) continue;
      const std::vector<double> values = value(*child, depth + 1);
      for (std::size_t c = 0; c < villain_.size(); ++c) out[c] += row[a] * values[c];
    }
  }

  void villain_value(const GameTreeNode& node, std::size_t depth, std::vector<double>& out) {
    const std::size_t n = node.actions.size();
    // One action: every combo takes it.
    if (n == 1) {
      if (const GameTreeNode* child = child_of(node, node.actions[0])) out = value(*child, depth + 1);
      return;
    }
    std::vector<double> rows(villain_.size() * n);
    std::vector<double> row;
    for (std::size_t c = 0; c < villain_.size(); ++c) {
      strategy_row(node, handles_[c], row);
      std::copy(row.begin(), row.end(), rows.begin() + static_cast<std::ptrdiff_t>(c * n));
    }
    for (std::size_t a = 0; a < n; ++a) {
      const GameTreeNode* child = child_of(node, node.actions[a]);
      if (!child) continue;
      bool taken = false;
      for (std::size_t c = 0; c < villain_.size() && !taken; ++c) taken = rows[c * n + a] > 0.0;
      if (!taken) continue;
      const std::vector<double> values = value(*child, depth + 1);
      for (std::size_t c = 0; c < villain_.size(); ++c) out[c] += rows[c * n + a] * values[c];
    }
  }

  const GameTree& tree_;
  StrategyReader& reader_;
  const domain::SpotConfig& spot_;
  std::size_t hero_handle_;
  std::uint64_t hero_cards_;
  domain::PlayerSide hero_side_;
  std::uint64_t spot_board_;
  std::vector<VillainCombo> villain_;
  std::vector<std::optional<std::size_t>> handles_;
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> ranks_;
  bool aborted_ = false;
};

// The villain range's combos that share no card with `dead` (the hero's
// cards and the board).
std::vector<VillainCombo> villain_combos(const domain::PlayerRange& range, std::uint64_t dead) {
  std::vector<VillainCombo> combos;
  combos.reserve(range.combos.size());
  for (const auto& [label, weight] : range.combos) {
    if (!(weight > 0.0) || !std::isfinite(weight)) continue;
    const auto combo = domain::parse_combo_key(label);
    if (!combo || combo->first == combo->second) continue;
    if (!domain::is_valid_card(combo->first) || !domain::is_valid_card(combo->second)) continue;
    const std::uint64_t cards = domain::card_bit(combo->first) | domain::card_bit(combo->second);
    if ((cards & dead) != 0) continue;
    combos.push_back(VillainCombo{
        domain::format_card_pair_label(domain::make_combo(combo->first, combo->second)), cards,
        std::min(weight, 1.0)});
  }
  return combos;
}

std::vector<ActionFrequency> frequency_rows(const GameTreeNode& root) {
  std::vector<ActionFrequency> rows;
  rows.reserve(root.actions.size());
  for (const domain::Action& action : root.actions) {
    rows.push_back(ActionFrequency{std::string(action_kind_label(action.kind)),
                                   action.pot_fraction, 0.0, std::nullopt});
  }
  return rows;
}

std::vector<ActionFrequency> range_frequencies(const GameTreeNode& root,
                                               const domain::PlayerRange& hero_range,
                                               StrategyReader& reader) {
  std::vector<double> sums(root.actions.size(), 0.0);
  std::vector<double> row(root.actions.size());
  double mass = 0.0;
  for (const auto& [label, weight] : hero_range.combos) {
    if (!(weight > 0.0)) continue;
    // The solve names a combo with its lower card first, however the range wrote it.
    const auto combo = domain::parse_combo_key(label);
    if (!combo || !domain::is_valid_card(combo->first) || !domain::is_valid_card(combo->second)) {
      continue;
    }
    const auto handle = reader.combo_handle(
        root.active_player,
        domain::format_card_pair_label(domain::make_combo(combo->first, combo->second)));
    std::fill(row.begin(), row.end(), 0.0);
    if (!handle || !reader.read(root, *handle, row)) continue;
    for (std::size_t a = 0; a < sums.size(); ++a) sums[a] += weight * row[a];
    mass += weight;
  }
  if (!(mass > 0.0)) return {};
  std::vector<ActionFrequency> rows = frequency_rows(root);
  for (std::size_t a = 0; a < rows.size(); ++a) rows[a].frequency = sums[a] / mass;
  return rows;
}

// The chips the hero's action put in, in spot units (hundredths of the
// hand's amounts): from the street line when the decision has one (a raise's
// own chips, not its raise-to total), else the recorded amount.
double hero_chips(const DecisionPoint& decision) {
  if (decision.street_line) return static_cast<double>(decision.street_line->decision_chips);
  return decision.hero_action.amount.value_or(0.0) * 100.0;
}

// The node action the hero's action stands for; none when the node has no
// action of that kind. Among several sizes, the closest amount in spot units,
// the earlier action on a tie. A bet or raise of the hero's whole stack is
// the node's all-in.
std::optional<std::size_t> match_hero_action(const GameTreeNode& node,
                                             const DecisionPoint& decision) {
  auto kind = hero_action_kind(decision.hero_action.action);
  if (!kind) return std::nullopt;
  const double hero_amount = hero_chips(decision);
  if ((*kind == ActionKind::Bet || *kind == ActionKind::Raise) && decision.street_line &&
      hero_amount >= static_cast<double>(node.stack_of(node.active_player))) {
    for (std::size_t a = 0; a < node.actions.size(); ++a) {
      if (node.actions[a].kind == ActionKind::AllIn) return a;
    }
  }
  std::optional<std::size_t> best;
  double best_distance = std::numeric_limits<double>::infinity();
  for (std::size_t a = 0; a < node.actions.size(); ++a) {
    if (node.actions[a].kind != *kind) continue;
    const double amount = static_cast<double>(node.actions[a].amount.value_or(0));
    const double distance = std::fabs(amount - hero_amount);
    if (!best || distance < best_distance) {
      best = a;
      best_distance = distance;
    }
  }
  return best;
}

// The hero's node: the root, or where the street line's actions lead from
// it. Fills the nodes passed on the way and the action taken at each.
const GameTreeNode* hero_node(const GameTree& tree, const GameTreeNode& root,
                              const DecisionPoint& decision,
                              std::vector<const GameTreeNode*>& path,
                              std::vector<std::size_t>& taken) {
  const GameTreeNode* node = &root;
  if (!decision.street_line) return node;
  for (const domain::Action& action : decision.street_line->before) {
    const auto it = std::find_if(node->actions.begin(), node->actions.end(),
                                 [&](const domain::Action& a) {
                                   return domain::action_key(a) == domain::action_key(action);
                                 });
    const auto child = node->children.find(domain::action_key(action));
    if (it == node->actions.end() || child == node->children.end()) return nullptr;
    path.push_back(node);
    taken.push_back(static_cast<std::size_t>(it - node->actions.begin()));
    node = tree.find(child->second);
    if (!node) return nullptr;
  }
  return node;
}

}  // namespace

std::string_view action_kind_label(ActionKind kind) {
  switch (kind) {
    case ActionKind::Check: return "check";
    case ActionKind::Bet: return "bet";
    case ActionKind::Call: return "call";
    case ActionKind::Raise: return "raise";
    case ActionKind::Fold: return "fold";
    case ActionKind::Donk: return "donk";
    case ActionKind::AllIn: return "allin";
    case ActionKind::RunoutCard: return "runout";
  }
  return "";
}

std::optional<ActionKind> hero_action_kind(std::string_view action_text) {
  const std::string text = ascii_lower(action_text);
  if (text == "check") return ActionKind::Check;
  if (text == "bet") return ActionKind::Bet;
  if (text == "call") return ActionKind::Call;
  if (text == "raise" || text == "reraise") return ActionKind::Raise;
  if (text == "fold") return ActionKind::Fold;
  if (text == "donk") return ActionKind::Donk;
  if (text == "allin" || text == "all-in" || text == "all_in") return ActionKind::AllIn;
  return std::nullopt;
}

std::optional<std::string> hero_combo_label(const std::vector<std::string>& hero_cards) {
  if (hero_cards.size() != 2) return std::nullopt;
  const auto first = domain::parse_card(hero_cards[0]);
  const auto second = domain::parse_card(hero_cards[1]);
  if (!first || !second || *first == *second) return std::nullopt;
  return domain::format_card_pair_label(domain::make_combo(*first, *second));
}

std::string format_optional_amount(const std::optional<double>& amount) {
  if (!amount) return "None";
  std::string text = fmt::format("{}", *amount);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return "Some(" + text + ")";
}

std::optional<double> chips_to_mbb_per_100(double chips, std::uint64_t big_blind) {
  if (big_blind == 0) return std::nullopt;
  return chips / static_cast<double>(big_blind) * 100000.0;
}

DecisionComparison unmatched_comparison(const DecisionPoint& decision, ExtendedQuality quality,
                                        std::string reason) {
  DecisionComparison out;
  out.decision = decision;
  out.best_action_ev_mbb_per_100 = 0.0;
  out.quality = quality;
  out.solve_source = Skipped{std::move(reason)};
  return out;
}

std::optional<std::size_t> StrategyMapReader::combo_handle(domain::PlayerSide,
                                                           const std::string& label) {
  labels_.push_back(label);
  return labels_.size() - 1;
}

bool StrategyMapReader::read(const GameTreeNode& node, std::size_t handle,
                             std::span<double> out) {
  if (handle >= labels_.size()) return false;
  key_.assign(node.id).append(":").append(labels_[handle]);
  auto it = strategy_.data.find(key_);
  if (it == strategy_.data.end()) return false;
  for (std::size_t a = 0; a < out.size(); ++a) out[a] = probability(&it->second, a);
  return true;
}

DecisionComparison compare_decision(const DecisionPoint& decision,
                                    const domain::PlayerRange& hero_range,
                                    const domain::PlayerRange& villain_range,
                                    const SolvedSpot& solved, ExtendedQuality quality,
                                    const SolveSource& source) {
  StrategyMapReader reader(solved.strategy);
  return compare_decision(decision, hero_range, villain_range, solved.tree, reader, quality,
                          source);
}

DecisionComparison compare_decision(const DecisionPoint& decision,
                                    const domain::PlayerRange& hero_range,
                                    const domain::PlayerRange& villain_range,
                                    const GameTree& tree, StrategyReader& reader,
                                    ExtendedQuality quality, const SolveSource& source) {
  const GameTreeNode* root = tree.nodes.empty() ? nullptr : tree.find(tree.root_id);
  if (!root) return unmatched_comparison(decision, quality, "tree has no root node");
  std::vector<const GameTreeNode*> path;
  std::vector<std::size_t> taken;
  const GameTreeNode* node = hero_node(tree, *root, decision, path, taken);
  if (!node) {
    return unmatched_comparison(decision, quality,
                                "tree has no node for the street's actions before the decision");
  }
  if (node->is_terminal || node->actions.empty()) {
    return unmatched_comparison(decision, quality, "tree root is terminal or has no actions");
  }

  DecisionComparison out;
  out.decision = decision;
  out.quality = quality;
  out.solver_range_frequencies = range_frequencies(*node, hero_range, reader);

  const std::optional<std::string> label = hero_combo_label(decision.hero_cards);
  const std::optional<std::size_t> hero_handle =
      label ? reader.combo_handle(node->active_player, *label) : std::nullopt;
  std::vector<double> hand_row(node->actions.size(), 0.0);
  const std::size_t hero_row = hero_handle.value_or(0);
  const bool hand_entry = hero_handle.has_value() && reader.read(*node, hero_row, hand_row);
  if (hand_entry) {
    std::vector<ActionFrequency> rows = frequency_rows(*node);
    for (std::size_t a = 0; a < rows.size(); ++a) rows[a].frequency = hand_row[a];
    out.solver_hand_frequencies = std::move(rows);
  }

  // EV of each action of the node for the hero's hand, in mBB/100. A tree
  // that came from the library is walked only once its structure is sound.
  std::vector<std::optional<double>> action_ev(node->actions.size());
  if (hand_entry && domain::check_tree_structure(tree).ok()) {
    std::uint64_t hero_mask = 0;
    for (const domain::Card& card : domain::parse_card_list(decision.hero_cards)) {
      hero_mask |= domain::card_bit(card);
    }
    HeroNodeValues values(tree, reader, decision.spot, hero_row, hero_mask,
                          node->active_player,
                          villain_combos(villain_range, hero_mask | board_mask(decision.spot.board)));
    const std::vector<double> reach = values.reach_along(path, taken);
    const std::vector<std::optional<double>> chips = values.action_values(*node, reach);
    for (std::size_t a = 0; a < chips.size(); ++a) {
      if (chips[a]) action_ev[a] = chips_to_mbb_per_100(*chips[a], decision.spot.big_blind);
    }
  }

  const std::optional<std::size_t> matched = match_hero_action(*node, decision);
  if (matched) out.hero_action_ev_mbb_per_100 = action_ev[*matched];
  std::optional<double> best;
  for (const auto& ev : action_ev) {
    if (ev && (!best || *ev > *best)) best = ev;
  }
  if (!best || !std::isfinite(*best)) best = out.hero_action_ev_mbb_per_100;
  out.best_action_ev_mbb_per_100 = best.value_or(0.0);
  if (out.hero_action_ev_mbb_per_100) {
    out.ev_loss_mbb_per_100 = *out.hero_action_ev_mbb_per_100 - out.best_action_ev_mbb_per_100;
  }

  if (matched) {
    out.solve_source = source;
  } else {
    out.solve_source = Skipped{fmt::format(
        "hero action '{}' (amount {}) not represented in solver tree", decision.hero_action.action,
        format_optional_amount(decision.hero_action.amount))};
  }
  sanitise_comparison(out);
  return out;
}

}  // namespace veltraxin::analysis
