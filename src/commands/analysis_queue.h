#pragma once
// The analysis worker: runs the analysis of one imported hand on a thread of
// its own. For each hero decision point, in order, it builds the decision's
// tree, resolves the villain range, fingerprints the spot, takes the strategy
// from the solve library or solves afresh, and compares the hero's action
// (analysis/comparator.h). It reports through "analysis-progress" and the
// hand's status cell, stores the terminal status, and ends with
// "analysis-complete".
//
// The cancel flag is read once per decision, before any work on it; the
// engine reads it too during a fresh solve. A run is cancelled exactly when
// the loop stopped at such a check: the stored row, the status cell and the
// events all carry that one kind.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis_progress_event.h"
#include "analysis/analysis_records.h"
#include "commands/analysis_session.h"
#include "core/events.h"
#include "domain/bet_size_rule.h"
#include "domain/range.h"
#include "domain/tree_builder.h"
#include "persistence/db.h"
#include "solver/solve_config.h"

namespace veltraxin::commands {

// Where one decision's time went, in milliseconds: the spot, tree, ranges,
// fingerprint and library lookup; the solve's iterations; the strategy and EV
// results; the library row; the comparison.
struct DecisionPhaseTimes {
  double tree_ms = 0.0;
  double iterations_ms = 0.0;
  double outputs_ms = 0.0;
  double save_ms = 0.0;
  double compare_ms = 0.0;
  std::uint64_t tree_nodes = 0;
};

struct AnalysisJob {
  std::string imported_hand_id;
  std::vector<analysis::DecisionPoint> decisions;  // in hand order
  bool hero_is_oop = true;
  domain::PlayerRange default_oop_range;
  domain::PlayerRange default_ip_range;
  domain::BetSizeRule bet_size_rules;
  std::uint64_t max_iterations = 0;
  std::shared_ptr<AnalysisStatusCell> status;
  std::shared_ptr<AnalysisCancelFlag> cancel;
  std::shared_ptr<persistence::Database> database;
  AppHandle app;
  // When set, one entry per decision that reached a fresh solve (benchmarks).
  std::vector<DecisionPhaseTimes>* phase_times = nullptr;
};

void run_analysis_worker(AnalysisJob job);

// Updates the status cell from the event (a poisoned cell stays as it was),
// then emits "analysis-progress"; a failed emission is logged.
void emit_analysis_progress(const AppHandle& app, AnalysisStatusCell& cell,
                            const analysis::AnalysisProgressEvent& event);

// The request's rule with the hero's own bet or raise size added as a pot
// fraction when it lies in 0.1..10 and no fraction of the rule is within 5%.
domain::BetSizeRule hero_size_bet_rule(const domain::BetSizeRule& rule,
                                       const analysis::DecisionPoint& decision);

// The spot a decision is solved from: the decision's spot when it has no
// street line (the hero acts first); otherwise the pot and stacks when the
// street began, opened by whoever opened it in the hand. The hero sits on
// the OOP side when `hero_is_oop`, else on the IP side.
domain::SpotConfig analysis_decision_spot(const analysis::DecisionPoint& decision,
                                          bool hero_is_oop);

// The decision's tree over that spot: the street's earlier actions forced,
// then the hero's node built from the rule with the hero's own size added.
domain::GameTree analysis_decision_tree(const analysis::DecisionPoint& decision,
                                        const domain::SpotConfig& spot,
                                        const domain::BetSizeRule& rule);

// Runout options of a decision's tree: the flop deals up to 8 sampled turns.
domain::RunoutOptions analysis_runout_options(const domain::SpotConfig& spot);

solver::SolveConfig analysis_solve_config(const domain::SpotConfig& spot, domain::GameTree tree,
                                          domain::PlayerRange oop_range,
                                          domain::PlayerRange ip_range,
                                          std::uint64_t max_iterations);

}  // namespace veltraxin::commands
