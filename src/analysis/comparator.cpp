#include "analysis/comparator.h"

#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "domain/card.h"
#include "domain/combo.h"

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

const std::unordered_map<std::uint64_t, double>* strategy_entry(const solver::StrategyMap& strategy,
                                                                const std::string& node_id,
                                                                std::string_view label) {
  std::string key;
  key.reserve(node_id.size() + 1 + label.size());
  key.append(node_id).append(":").append(label);
  auto it = strategy.data.find(key);
  return it == strategy.data.end() ? nullptr : &it->second;
}

double probability(const std::unordered_map<std::uint64_t, double>* entry, std::size_t index) {
  if (!entry) return 0.0;
  auto it = entry->find(index);
  return it == entry->end() ? 0.0 : it->second;
}

bool is_chance_node(const GameTreeNode& node) {
  return node.has_runout_action() || (node.actions.empty() && node.board.has_value());
}

// One villain combo that can be dealt beside the hero's cards.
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

// The hero's value of a subtree for one hand, in chips. `reach` holds, per
// villain combo, its weight times the villain's own action probabilities on
// the path from the root. The tree's structure was checked first, so the
// walk ends (depth at most the tree's depth).
class SubtreeValue {
 public:
  SubtreeValue(const SolvedSpot& solved, const std::string& hero_label,
               domain::PlayerSide hero_side, std::uint64_t spot_board,
               std::vector<VillainCombo> villain)
      : solved_(solved),
        hero_label_(hero_label),
        hero_side_(hero_side),
        spot_board_(spot_board),
        villain_(std::move(villain)) {}

  std::vector<double> initial_reach() const {
    std::vector<double> reach(villain_.size());
    for (std::size_t c = 0; c < villain_.size(); ++c) reach[c] = villain_[c].weight;
    return reach;
  }

  std::optional<double> of(const std::string& node_id, const std::vector<double>& reach) const {
    const GameTreeNode* node = solved_.tree.find(node_id);
    if (!node) return std::nullopt;
    if (node->is_terminal) return terminal_value(node_id);
    if (is_chance_node(*node)) return chance_value(*node, reach);
    if (node->active_player == hero_side_) return hero_node_value(*node, reach);
    return villain_node_value(*node, reach);
  }

  const std::string* child_of(const GameTreeNode& node, const domain::Action& action) const {
    auto it = node.children.find(domain::action_key(action));
    return it == node.children.end() ? nullptr : &it->second;
  }

 private:
  std::optional<double> terminal_value(const std::string& node_id) const {
    auto node_it = solved_.ev.data.find(node_id);
    if (node_it == solved_.ev.data.end()) return std::nullopt;
    auto it = node_it->second.find(hero_label_);
    if (it == node_it->second.end()) return std::nullopt;
    return it->second;
  }

  std::optional<double> chance_value(const GameTreeNode& node,
                                     const std::vector<double>& reach) const {
    double sum = 0.0;
    std::size_t count = 0;
    for (const auto& [key, child] : node.children) {
      if (auto value = of(child, reach)) {
        sum += *value;
        ++count;
      }
    }
    if (count == 0) return std::nullopt;
    return sum / static_cast<double>(count);
  }

  std::optional<double> hero_node_value(const GameTreeNode& node,
                                        const std::vector<double>& reach) const {
    const auto* entry = strategy_entry(solved_.strategy, node.id, hero_label_);
    double weighted = 0.0;
    double mass = 0.0;
    for (std::size_t a = 0; a < node.actions.size(); ++a) {
      const double p = probability(entry, a);
      if (!(p > 0.0)) continue;
      const std::string* child = child_of(node, node.actions[a]);
      if (!child) continue;
      if (auto value = of(*child, reach)) {
        weighted += p * *value;
        mass += p;
      }
    }
    if (mass == 0.0) return std::nullopt;
    return weighted / mass;
  }

  std::optional<double> villain_node_value(const GameTreeNode& node,
                                           const std::vector<double>& reach) const {
    const std::uint64_t blocked = spot_board_ | (node.board ? board_mask(*node.board) : 0);
    std::vector<const std::unordered_map<std::uint64_t, double>*> entries(villain_.size(), nullptr);
    double total = 0.0;
    for (std::size_t c = 0; c < villain_.size(); ++c) {
      if ((villain_[c].cards & blocked) != 0 || !(reach[c] > 0.0)) continue;
      entries[c] = strategy_entry(solved_.strategy, node.id, villain_[c].label);
      total += reach[c];
    }
    if (!(total > 0.0)) return std::nullopt;

    double weighted = 0.0;
    double mass = 0.0;
    std::vector<double> child_reach(villain_.size());
    for (std::size_t a = 0; a < node.actions.size(); ++a) {
      const std::string* child = child_of(node, node.actions[a]);
      if (!child) continue;
      double action_reach = 0.0;
      for (std::size_t c = 0; c < villain_.size(); ++c) {
        child_reach[c] = entries[c] ? reach[c] * probability(entries[c], a) : 0.0;
        action_reach += child_reach[c];
      }
      const double w = action_reach / total;
      if (!(w > 0.0)) continue;
      if (auto value = of(*child, child_reach)) {
        weighted += w * *value;
        mass += w;
      }
    }
    if (mass == 0.0) return std::nullopt;
    return weighted / mass;
  }

  const SolvedSpot& solved_;
  const std::string& hero_label_;
  domain::PlayerSide hero_side_;
  std::uint64_t spot_board_;
  std::vector<VillainCombo> villain_;
};

std::vector<VillainCombo> villain_combos(const domain::PlayerRange& range,
                                         std::uint64_t hero_cards) {
  std::vector<VillainCombo> combos;
  combos.reserve(range.combos.size());
  for (const auto& [label, weight] : range.combos) {
    if (!(weight > 0.0) || !std::isfinite(weight)) continue;
    const auto combo = domain::parse_combo_key(label);
    if (!combo || combo->first == combo->second) continue;
    if (!domain::is_valid_card(combo->first) || !domain::is_valid_card(combo->second)) continue;
    const std::uint64_t cards = domain::card_bit(combo->first) | domain::card_bit(combo->second);
    if ((cards & hero_cards) != 0) continue;
    combos.push_back(VillainCombo{label, cards, weight});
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
                                               const solver::StrategyMap& strategy) {
  std::vector<double> sums(root.actions.size(), 0.0);
  double mass = 0.0;
  for (const auto& [label, weight] : hero_range.combos) {
    if (!(weight > 0.0)) continue;
    const auto* entry = strategy_entry(strategy, root.id, label);
    if (!entry) continue;
    for (std::size_t a = 0; a < sums.size(); ++a) sums[a] += weight * probability(entry, a);
    mass += weight;
  }
  if (!(mass > 0.0)) return {};
  std::vector<ActionFrequency> rows = frequency_rows(root);
  for (std::size_t a = 0; a < rows.size(); ++a) rows[a].frequency = sums[a] / mass;
  return rows;
}

// The root action the hero's action stands for; none when the tree has no
// action of that kind. Among several sizes, the closest amount in spot units
// (hundredths of the hand's amounts), the earlier action on a tie.
std::optional<std::size_t> match_hero_action(const GameTreeNode& root,
                                             const DecisionPoint& decision) {
  const auto kind = hero_action_kind(decision.hero_action.action);
  if (!kind) return std::nullopt;
  const double hero_amount = decision.hero_action.amount.value_or(0.0) * 100.0;
  std::optional<std::size_t> best;
  double best_distance = std::numeric_limits<double>::infinity();
  for (std::size_t a = 0; a < root.actions.size(); ++a) {
    if (root.actions[a].kind != *kind) continue;
    const double amount = static_cast<double>(root.actions[a].amount.value_or(0));
    const double distance = std::fabs(amount - hero_amount);
    if (!best || distance < best_distance) {
      best = a;
      best_distance = distance;
    }
  }
  return best;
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

DecisionComparison compare_decision(const DecisionPoint& decision,
                                    const domain::PlayerRange& hero_range,
                                    const domain::PlayerRange& villain_range,
                                    const SolvedSpot& solved, ExtendedQuality quality,
                                    const SolveSource& source) {
  const GameTree& tree = solved.tree;
  const GameTreeNode* root = tree.nodes.empty() ? nullptr : tree.find(tree.root_id);
  if (!root) return unmatched_comparison(decision, quality, "tree has no root node");
  if (root->is_terminal || root->actions.empty()) {
    return unmatched_comparison(decision, quality, "tree root is terminal or has no actions");
  }

  DecisionComparison out;
  out.decision = decision;
  out.quality = quality;
  out.solver_range_frequencies = range_frequencies(*root, hero_range, solved.strategy);

  const std::optional<std::string> label = hero_combo_label(decision.hero_cards);
  const auto* hand_entry = label ? strategy_entry(solved.strategy, root->id, *label) : nullptr;
  if (hand_entry) {
    std::vector<ActionFrequency> rows = frequency_rows(*root);
    for (std::size_t a = 0; a < rows.size(); ++a) rows[a].frequency = probability(hand_entry, a);
    out.solver_hand_frequencies = std::move(rows);
  }

  // EV of each root action for the hero's hand, in mBB/100. A tree that came
  // from the library is walked only once its structure is sound.
  std::vector<std::optional<double>> action_ev(root->actions.size());
  if (hand_entry && domain::check_tree_structure(tree).ok()) {
    const auto hero_card_list = domain::parse_card_list(decision.hero_cards);
    std::uint64_t hero_mask = 0;
    for (const domain::Card& card : hero_card_list) hero_mask |= domain::card_bit(card);
    SubtreeValue value(solved, *label, root->active_player, board_mask(decision.spot.board),
                       villain_combos(villain_range, hero_mask));
    const std::vector<double> reach = value.initial_reach();
    for (std::size_t a = 0; a < root->actions.size(); ++a) {
      const std::string* child = value.child_of(*root, root->actions[a]);
      if (!child) continue;
      if (auto chips = value.of(*child, reach)) {
        action_ev[a] = chips_to_mbb_per_100(*chips, decision.spot.big_blind);
      }
    }
  }

  const std::optional<std::size_t> matched = match_hero_action(*root, decision);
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
