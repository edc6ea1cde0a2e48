#pragma once
// The comparison of one hero decision with a solved tree whose root is that
// decision: the solver's root frequencies over the hero's range and for the
// hero's hand, the tree action the hero's action corresponds to, the EV of
// that action and of the best one for the hero's hand, and the EV loss.
//
// The one thing not to get wrong: below the root, the hero's value of an
// action is an expectation over both players' strategies. At the hero's own
// nodes the hero's hand plays its own strategy; at the villain's nodes the
// villain's actions are weighted by the villain range that reaches there
// (each combo's weight times its own action probabilities on the path),
// never by what the villain's strategy would be holding the hero's cards.
//
// The engine's EV map holds chips of the tree's pot; comparisons carry
// milli-big-blinds per 100 hands (chips / big blind x 100,000).

#include <optional>
#include <string>
#include <string_view>

#include "analysis/analysis_records.h"
#include "domain/game_tree.h"
#include "domain/range.h"
#include "solver/solve_results.h"

namespace veltraxin::analysis {

struct SolvedSpot {
  const domain::GameTree& tree;
  const solver::StrategyMap& strategy;
  const solver::EVMap& ev;  // chips
};

// Never fails: every problem gives a comparison without EVs.
DecisionComparison compare_decision(const DecisionPoint& decision,
                                    const domain::PlayerRange& hero_range,
                                    const domain::PlayerRange& villain_range,
                                    const SolvedSpot& solved, ExtendedQuality quality,
                                    const SolveSource& source);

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
