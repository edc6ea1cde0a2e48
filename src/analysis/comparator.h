#pragma once
// The comparison of one hero decision with a solved tree: the solver's
// frequencies at the hero's node over the hero's range and for the hero's
// hand, the node action the hero's action corresponds to, the EV of that
// action and of the best one for the hero's hand, and the EV loss.
//
// The hero's node is the root, or, for a decision that carries its street
// line, the node the street's earlier actions lead to (each of them the only
// action of its node).
//
// The one thing not to get wrong: below the hero's node, the hero's value of
// an action is an expectation over both players' average strategies. At the
// hero's own nodes the hero's hand plays its own strategy; at the villain's
// nodes each villain combo plays its own, weighted by its reach at the hero's
// node, never by what the villain's strategy would be holding the hero's
// cards. Terminals are valued from the hands themselves, so an action the
// solved strategy never takes with the hero's hand still has a value.
//
// Values are chips of the tree's pot, measured as the engine measures them;
// comparisons carry milli-big-blinds per 100 hands (chips / big blind x 100,000).

#include <cstddef>
#include <optional>
#include <span>
#include <vector>
#include <string>
#include <string_view>

#include "analysis/analysis_records.h"
#include "domain/game_tree.h"
#include "domain/range.h"
#include "solver/solve_results.h"

namespace veltraxin::analysis {

// A solve's average strategy as the comparison reads it. Combos are named
// once per comparison by a handle, then read node by node.
class StrategyReader {
 public:
  virtual ~StrategyReader() = default;
  // The handle of the combo `label` (lower card first) of `side`; none when
  // the solve holds no such combo.
  virtual std::optional<std::size_t> combo_handle(domain::PlayerSide side,
                                                  const std::string& label) = 0;
  // The combo's probabilities at `node`, one per action of the node, into
  // `out` (sized to the node's actions); false when the solve holds none.
  virtual bool read(const domain::GameTreeNode& node, std::size_t handle,
                    std::span<double> out) = 0;
};

// Reads a strategy map ("node_id:combo_label" keys).
class StrategyMapReader : public StrategyReader {
 public:
  explicit StrategyMapReader(const solver::StrategyMap& strategy) : strategy_(strategy) {}
  std::optional<std::size_t> combo_handle(domain::PlayerSide side,
                                          const std::string& label) override;
  bool read(const domain::GameTreeNode& node, std::size_t handle, std::span<double> out) override;

 private:
  const solver::StrategyMap& strategy_;
  std::vector<std::string> labels_;
  std::string key_;
};

struct SolvedSpot {
  const domain::GameTree& tree;
  const solver::StrategyMap& strategy;
  const solver::EVMap& ev;  // chips; the comparison values terminals itself
};

// Never fails: every problem gives a comparison without EVs.
DecisionComparison compare_decision(const DecisionPoint& decision,
                                    const domain::PlayerRange& hero_range,
                                    const domain::PlayerRange& villain_range,
                                    const SolvedSpot& solved, ExtendedQuality quality,
                                    const SolveSource& source);

// The same with the strategy read through `reader`, the tree being the one
// the strategy was solved on.
DecisionComparison compare_decision(const DecisionPoint& decision,
                                    const domain::PlayerRange& hero_range,
                                    const domain::PlayerRange& villain_range,
                                    const domain::GameTree& tree, StrategyReader& reader,
                                    ExtendedQuality quality, const SolveSource& source);

// No strategy: no frequencies, no EVs, best EV 0, `Skipped` with the reason.
DecisionComparison unmatched_comparison(const DecisionPoint& decision, ExtendedQuality quality,
                                        std::string reason);

// "check", "bet", "call", "raise", "fold", "donk", "allin", "runout".
std::string_view action_kind_label(domain::ActionKind kind);

// The tree action kind a hand-history action word stands for (ASCII letters
// lowered): none for anything else.
std::optional<domain::ActionKind> hero_action_kind(std::string_view action_text);

// The hero's combo label, lower card index first; none unless exactly two
// distinct cards parse.
std::optional<std::string> hero_combo_label(const std::vector<std::string>& hero_cards);

// "None", or "Some(12.0)": the shortest decimal that reads back, always with
// a fractional part.
std::string format_optional_amount(const std::optional<double>& amount);

// Converts a chip value of a spot to mBB per 100 hands; none when the spot
// has no big blind.
std::optional<double> chips_to_mbb_per_100(double chips, std::uint64_t big_blind);

}  // namespace veltraxin::analysis
