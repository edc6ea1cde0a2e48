/*
 * Runs the background analysis of one imported hand and answers its status through a shared cell.
 * analyze_hand refuses a hand whose analysis is in progress, loads the hand's hero decisions,
 * registers a new status cell and cancel flag in the session, and hands a job to a worker that
 * runs run_analysis_worker. Worker goes through the decisions in order. For each one it builds the
 * spot, tree and ranges, answers from the solve library when the fingerprint matches a stored row,
 * and solves fresh otherwise. Every progress event rewrites the shared cell and is also emitted to
 * the app. The terminal status is stored, put in the cell and then emitted as analysis-complete.
 */
#include "commands/analysis_queue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <optional>
#include <span>

#include <fmt/format.h>

#include "analysis/comparator.h"
#include "commands/analysis.h"
#include "commands/library.h"
#include "core/log.h"
#include "core/uuid.h"
#include "domain/card.h"
#include "domain/combo.h"
#include "domain/fingerprint.h"
#include "hand_history/decision_points.h"
#include "json/messages.h"
#include "persistence/analysis_results_store.h"
#include "persistence/imported_hand_store.h"
#include "persistence/solve_library_store.h"
#include "solver/engine/api.h"
#include "solver/engine/output.h"
#include "solver/engine/solver_engine.h"

namespace veltraxin::commands {

namespace {

namespace engine = solver::engine;
using analysis::AnalysisProgressEvent;
using analysis::AnalysisProgressKind;
using analysis::AnalysisResult;
using analysis::AnalysisStatus;
using analysis::DecisionComparison;
using analysis::DecisionPoint;
using analysis::DecisionStep;

constexpr std::string_view kQueueTarget = "veltraxin_lib::analysis::queue";
constexpr std::string_view kCommandTarget = "veltraxin_lib::commands::analysis";
// The flop runout cap and seed are set by both analysis_runout_options and analysis_solve_config,
// so the tree and the solve config carry the same values.
constexpr std::uint64_t kFlopRunoutCards = 8;
constexpr std::uint64_t kRunoutSeed = 0x6160616061606160ULL;

// Only the bytes A to Z are changed and every other byte is copied as it is, so the result does
// not depend on a locale. Used to compare the hero's action word without regard to case.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The in-progress line a progress event leaves in the status cell; none for
// "finished", which leaves the cell as it is.
std::optional<analysis::AnalysisInProgress> progress_status(const AnalysisProgressEvent& event) {
  // Fields the event lacks read as 0, so a DecisionStart event with no index shows as "Analysing
  // decision 0".
  const std::uint64_t index = event.decision_index.value_or(0);
  analysis::AnalysisInProgress status{event.current.value_or(0), event.total.value_or(0), ""};
  switch (event.kind) {
    case AnalysisProgressKind::Started:
      // Started always shows 0 done, whatever the event's current count is.
      return analysis::AnalysisInProgress{0, event.total.value_or(0), "Starting analysis"};
    case AnalysisProgressKind::DecisionStart:
      status.message = fmt::format("Analysing decision {}", index);
      return status;
    case AnalysisProgressKind::CacheHit:
      status.message = fmt::format("Library cache hit (decision {})", index);
      return status;
    case AnalysisProgressKind::SolveStart:
      status.message = fmt::format("Solving decision {}", index);
      return status;
    case AnalysisProgressKind::SolveComplete:
      status.message = fmt::format("Solved decision {}", index);
      return status;
    case AnalysisProgressKind::DecisionSkipped:
      status.message =
          fmt::format("Skipped decision {}: {}", index, event.reason.value_or(std::string()));
      return status;
    case AnalysisProgressKind::Finished:
      return std::nullopt;
  }
  // Reached only for a kind outside the listed enumerators.
  return std::nullopt;
}

void set_cell(AnalysisStatusCell& cell, AnalysisStatus status) {
  // When the lock yields nothing, the status is dropped without an error.
  if (auto guard = cell.lock()) **guard = std::move(status);
}

// A run whose outcome the store refused ends failed, so that nothing reports
// a result the next start will not find; it still carries what the run found.
// Not stored in turn: the store has just refused this hand's row.
AnalysisStatus unsaved(const AnalysisStatus& status, std::string_view reason) {
  // Precondition: the status carries a result. Worker only calls this with a complete or cancelled
  // status.
  return analysis::AnalysisFailed{fmt::format("Result not saved: {}", reason),
                                  *analysis::status_result(status)};
}

std::uint64_t hero_card_mask(const DecisionPoint& decision) {
  // Holds one bit per parsed hero card. With no cards it stays 0, and drop_blocked_combos then
  // keeps the whole range.
  std::uint64_t mask = 0;
  for (const domain::Card& card : domain::parse_card_list(decision.hero_cards)) {
    mask |= domain::card_bit(card);
  }
  return mask;
}

// The engine keys its EV map by combo label alone, one side's entries
// overwriting the other's, so a villain combo holding the hero's exact cards
// would leave the villain's value under the hero's label. Such combos can
// never be dealt against the hero anyway.
void drop_blocked_combos(domain::PlayerRange& villain, std::uint64_t hero_cards) {
  if (hero_cards == 0) return;
  std::erase_if(villain.combos, [&](const auto& entry) {
    const auto combo = domain::parse_combo_key(entry.first);
    // Keys that do not parse as a combo are kept.
    if (!combo) return false;
    // An invalid card adds no bit. So a combo is dropped when any valid card it holds overlaps the
    // hero's: with the hero on AsKd, AsQh is removed as well as AsKd.
    const std::uint64_t cards = (domain::is_valid_card(combo->first)
                                     ? domain::card_bit(combo->first)
                                     : 0) |
                                (domain::is_valid_card(combo->second)
                                     ? domain::card_bit(combo->second)
                                     : 0);
    return (cards & hero_cards) != 0;
  });
}

// The average strategy straight from a finished engine's tables.
class EngineStrategyReader : public analysis::StrategyReader {
 public:
  // Keeps a reference only, so the engine must outlive the reader. In fresh_solve the reader lives
  // inside the engine's scope.
  explicit EngineStrategyReader(const engine::SolverEngine& solver) : solver_(solver) {}

  std::optional<std::size_t> combo_handle(domain::PlayerSide side,
                                          const std::string& label) override {
    // The handle is the engine's index for the label on that side. A label the engine does not
    // know gives none.
    const auto& index =
        side == domain::PlayerSide::OOP ? solver_.oop_combo_index : solver_.ip_combo_index;
    auto it = index.find(label);
    if (it == index.end()) return std::nullopt;
    return static_cast<std::size_t>(it->second);
  }

  bool read(const domain::GameTreeNode& node, std::size_t handle,
            std::span<double> out) override {
    // The walk reads every combo of a node in a row: one id lookup per node.
    if (&node != last_node_) {
      last_node_ = &node;
      auto it = solver_.node_index.find(node.id);
      // A node id the engine does not know is cached as kNone, so every read at that node fails.
      last_index_ = it == solver_.node_index.end() ? engine::kNone : it->second;
    }
    if (last_index_ == engine::kNone) return false;
    const engine::EngineTables& t = solver_.flat;
    const std::uint64_t n = last_index_;
    // Chance nodes have no strategy row.
    if (t.node_kinds[n] == engine::kKindChance) return false;
    if (handle >= t.combo_count(t.acting_side(n))) return false;
    const std::uint64_t actions = t.node_action_counts[n];
    // The caller's buffer must match the node's action count exactly, or nothing is written.
    if (actions != out.size()) return false;
    // Rows are laid out per node as combos times actions floats. For example, an offset of 1000
    // with 3 actions and handle 4 puts the row at 1012.
    const float* row = t.tables.current_strategy.data() + t.tables.node_offsets[n] + handle * actions;
    for (std::uint64_t a = 0; a < actions; ++a) out[a] = static_cast<double>(row[a]);
    return true;
  }

 private:
  const engine::SolverEngine& solver_;
  const domain::GameTreeNode* last_node_ = nullptr;
  std::uint64_t last_index_ = engine::kNone;
};

// oop_range and ip_range are copies of hero_range and villain_range, placed by the hero's side,
// for the fingerprint and the solve.
struct DecisionSetup {
  domain::SpotConfig spot;
  domain::GameTree tree;
  domain::PlayerRange hero_range;
  domain::PlayerRange villain_range;
  domain::PlayerRange oop_range;
  domain::PlayerRange ip_range;
};

class Worker {
 public:
  // Borrows the job. run_analysis_worker owns it for the whole run.
  explicit Worker(AnalysisJob& job) : job_(job) {}

  AnalysisStatus run() {
    AnalysisResult result;
    result.imported_hand_id = job_.imported_hand_id;
    result.started_at = now_utc();
    const std::uint64_t total = job_.decisions.size();
    emit(analysis::analysis_started(job_.imported_hand_id, total));

    bool cancelled = false;
    for (std::uint64_t i = 0; i < total; ++i) {
      // Cancel is checked here only between decisions. A fresh solve in progress also receives the
      // flag.
      if (job_.cancel->load()) {
        cancelled = true;
        break;
      }
      const DecisionPoint& decision = job_.decisions[i];
      // Steps count from 1, so the third of five decisions is step 3 of 5 and keeps its own
      // decision index.
      const DecisionStep step{i + 1, total, decision.decision_index};
      emit(analysis::decision_started(job_.imported_hand_id, step));
      DecisionComparison comparison = analyse(decision, step);
      if (comparison.ev_loss_mbb_per_100) {
        result.total_ev_loss_mbb_per_100 += *comparison.ev_loss_mbb_per_100;
      } else {
        // A decision without an EV loss, whether skipped or unmatched, adds nothing to the total
        // and counts here instead.
        ++result.unmatched_decisions;
      }
      result.decisions.push_back(std::move(comparison));
    }
    // A cancelled run leaves completed_at unset.
    if (!cancelled) result.completed_at = now_utc();
    // Emitted before the store write. The finished event leaves the cell unchanged, so the cell
    // shows the last progress line until run_analysis_worker writes the terminal status.
    emit(analysis::analysis_finished(job_.imported_hand_id, cancelled));

    AnalysisStatus status = cancelled ? AnalysisStatus{analysis::AnalysisCancelled{std::move(result)}}
                                      : AnalysisStatus{analysis::AnalysisComplete{std::move(result)}};
    analysis::sanitise_status(status);
    Status stored = persistence::upsert_terminal(*job_.database, job_.imported_hand_id, status);
    if (!stored.ok()) {
      VX_WARN(kQueueTarget, "analysis_results_store persist failed for hand {}: {}",
              job_.imported_hand_id, stored.error().message);
      // The store refused the row, so the run ends as failed but keeps its result.
      return unsaved(status, stored.error().message);
    }
    return status;
  }

 private:
  void emit(const AnalysisProgressEvent& event) {
    // Each event updates the shared status cell as well as notifying the app.
    emit_analysis_progress(job_.app, *job_.status, event);
  }

  DecisionComparison skip(const DecisionPoint& decision, const DecisionStep& step,
                          std::string reason) {
    emit(analysis::decision_skipped(job_.imported_hand_id, step, reason));
    // A skipped decision becomes an unmatched comparison of Unverified quality. run counts it in
    // unmatched_decisions.
    return analysis::unmatched_comparison(decision, analysis::ExtendedQuality::Unverified,
                                          std::move(reason));
  }

  DecisionComparison analyse(const DecisionPoint& decision, const DecisionStep& step) {
    // Resetting here makes the first lap in fresh_solve cover the spot, tree, range resolution,
    // fingerprint and library lookup.
    phase_start_ = Clock::now();
    DecisionSetup setup;
    setup.spot = analysis_decision_spot(decision, job_.hero_is_oop);
    setup.tree = analysis_decision_tree(decision, setup.spot, job_.bet_size_rules);

    // The villain's default range is the one for the side opposite the hero.
    const domain::PlayerRange& villain_default =
        job_.hero_is_oop ? job_.default_ip_range : job_.default_oop_range;
    auto villain = resolve_villain_range(*job_.database, job_.imported_hand_id,
                                         decision.decision_index, villain_default);
    if (!villain) {
      return skip(decision, step, fmt::format("range resolver failed: {}", villain.error().message));
    }
    setup.villain_range = std::move(*villain);
    // Blocked combos are dropped after override resolution, so a stored override also loses combos
    // that share the hero's cards.
    drop_blocked_combos(setup.villain_range, hero_card_mask(decision));

    // Starts from the hero side's default range and sets the hero's own combo to weight 1.0,
    // adding it if the range lacked it.
    setup.hero_range = job_.hero_is_oop ? job_.default_oop_range : job_.default_ip_range;
    if (auto label = analysis::hero_combo_label(decision.hero_cards)) {
      setup.hero_range.combos[*label] = 1.0;
    }
    setup.oop_range = job_.hero_is_oop ? setup.hero_range : setup.villain_range;
    setup.ip_range = job_.hero_is_oop ? setup.villain_range : setup.hero_range;

    // The fingerprint covers the adjusted ranges, so the forced hero combo and the removed villain
    // combos decide which library row matches.
    auto fingerprint = domain::compute_exact_fingerprint(setup.spot, setup.tree, setup.oop_range,
                                                         setup.ip_range);
    if (!fingerprint) {
      return skip(decision, step,
                  fmt::format("fingerprint build failed: {}", fingerprint.error().message));
    }

    auto record = persistence::load_library_record_by_fingerprint(*job_.database, *fingerprint);
    // A failed lookup only warns and falls through to a fresh solve. A found row answers at once,
    // and no row means a fresh solve.
    if (!record) {
      VX_WARN(kQueueTarget, "library_store cache lookup failed (continuing with fresh solve): {}",
              record.error().message);
    } else if (*record) {
      return from_library(decision, step, **record);
    }
    return fresh_solve(decision, step, std::move(setup));
  }

  DecisionComparison from_library(const DecisionPoint& decision, const DecisionStep& step,
                                  const persistence::SolveLibraryRecord& record) {
    emit(analysis::decision_cache_hit(job_.imported_hand_id, step, record.summary.id));
    // Library rows keep their ranges by side. The job's hero flag picks the hero's range from the
    // row's ranges, not from the setup's.
    const domain::PlayerRange& hero = job_.hero_is_oop ? record.range_oop : record.range_ip;
    const domain::PlayerRange& villain = job_.hero_is_oop ? record.range_ip : record.range_oop;
    return analysis::compare_decision(decision, hero, villain,
                                      analysis::SolvedSpot{record.tree, record.strategy, record.ev},
                                      record.state.extended_quality,
                                      analysis::LibraryCacheHit{record.summary.id});
  }

  DecisionComparison fresh_solve(const DecisionPoint& decision, const DecisionStep& step,
                                 DecisionSetup setup) {
    DecisionPhaseTimes times;
    // This first lap covers the whole setup in analyse. The config build is added to it further
    // down.
    times.tree_ms = lap();
    times.tree_nodes = setup.tree.nodes.size();
    // Each fresh solve gets a new id. The same id names the library row and tags the comparison.
    const std::string solve_id = new_uuid_v4();
    emit(analysis::decision_solve_started(job_.imported_hand_id, step));
    solver::SolveConfig config = analysis_solve_config(setup.spot, setup.tree, setup.oop_range,
                                                       setup.ip_range, job_.max_iterations);
    solver::SolveState state;
    state.solve_id = solve_id;
    state.iteration = 0;
    state.max_iterations = job_.max_iterations;
    state.exploitability_label = std::string(solver::kProxyLabel);
    // Runout truncation is read from the config before the config is moved into the engine.
    const engine::RunoutCheck runouts = engine::detect_runout_truncation(config);
    state.runouts_total = runouts.runouts_total;
    state.runouts_used = runouts.runouts_used;
    state.runout_mode = runouts.runout_mode;
    state.warning = runouts.warning;

    times.tree_ms += lap();
    engine::EngineSolveOutput solved =
        engine::solve_engine_with_external_cancel(std::move(config), state, job_.cancel);
    times.iterations_ms = lap();
    const solver::SolveState& final_state = solved.state;
    // The comparison and the library row read the engine's tables directly:
    // a flop solve's strategy and EV maps would hold millions of small
    // entries that nothing else reads.
    solver::SolveResultTexts texts = solver::empty_result_texts();
    if (solved.engine) {
      // Releases the engine's iteration tables before the strategy and EV texts are written from
      // it.
      engine::release_iteration_tables(*solved.engine);
      texts.strategy =
          std::make_shared<const std::string>(engine::write_strategy_json(*solved.engine));
      texts.ev = std::make_shared<const std::string>(engine::write_ev_json(*solved.engine));
    }
    times.outputs_ms = lap();
    // Only a solve that produced an engine and was neither cancelled nor in error is saved. A save
    // failure only warns.
    if (solved.engine && !final_state.cancelled && !final_state.error) {
      auto saved = save_solve_texts_to_library(*job_.database, solve_id, std::nullopt,
                                               std::nullopt, solved.engine->config, final_state,
                                               nullptr, texts);
      if (!saved.ok()) {
        VX_WARN(kQueueTarget, "library_store persist failed (continuing): {}",
                saved.error().message);
      }
    }
    // Clearing the texts here frees the large strings before the comparison runs.
    texts = solver::empty_result_texts();
    times.save_ms = lap();
    emit(analysis::decision_solve_completed(job_.imported_hand_id, step, solve_id));
    DecisionComparison comparison;
    // With an engine, the comparison reads its tables through the reader. Without one, it gets
    // empty maps and has no strategy to read.
    if (solved.engine) {
      EngineStrategyReader reader(*solved.engine);
      comparison = analysis::compare_decision(decision, setup.hero_range, setup.villain_range,
                                              solved.engine->config.tree, reader,
                                              final_state.extended_quality,
                                              analysis::FreshSolve{solve_id});
    } else {
      const solver::StrategyMap no_strategy;
      const solver::EVMap no_ev;
      comparison = analysis::compare_decision(
          decision, setup.hero_range, setup.villain_range,
          analysis::SolvedSpot{setup.tree, no_strategy, no_ev}, final_state.extended_quality,
          analysis::FreshSolve{solve_id});
    }
    times.compare_ms = lap();
    // Phase times are only collected when the job supplies a sink.
    if (job_.phase_times) job_.phase_times->push_back(times);
    return comparison;
  }

  // Milliseconds since the last lap, starting the next one.
  double lap() {
    // Uses a steady clock, so wall-clock changes do not skew the phase times.
    const Clock::time_point now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - phase_start_).count();
    phase_start_ = now;
    return ms;
  }

  using Clock = std::chrono::steady_clock;
  AnalysisJob& job_;
  Clock::time_point phase_start_;
};

}  // namespace

void emit_analysis_progress(const AppHandle& app, AnalysisStatusCell& cell,
                            const AnalysisProgressEvent& event) {
  // The cell is updated before the app event is sent. A failed send is only logged.
  if (auto status = progress_status(event)) set_cell(cell, AnalysisStatus{std::move(*status)});
  Status sent = app.emit("analysis-progress", analysis::write_analysis_progress_event_json(event));
  if (!sent.ok()) VX_WARN(kCommandTarget, "analysis-progress emit failed: {}", sent.error().message);
}

domain::BetSizeRule hero_size_bet_rule(const domain::BetSizeRule& rule,
                                       const DecisionPoint& decision) {
  // Returns the rule with the hero's own bet or raise size added as a pot fraction, unless a
  // listed fraction is already within 5% of it.
  domain::BetSizeRule out = rule;
  const std::string action = ascii_lower(decision.hero_action.action);
  const auto& amount = decision.hero_action.amount;
  // Checks, raises, calls, non-positive or missing amounts, and a zero pot all leave the rule
  // unchanged.
  if ((action != "raise" && action != "bet") || !amount || !(*amount > 0.0) ||
      decision.spot.pot_initial == 0) {
    return out;
  }
  // Spot amounts are hundredths of the hand's amounts. A tree's raise is the
  // chips it puts in, which the street line knows (a raise's recorded amount
  // is only its increment); the decision's spot pot is the pot at the
  // hero's node, which the tree's fractions are taken of.
  const double chips = decision.street_line && decision.street_line->decision_chips > 0
                           ? static_cast<double>(decision.street_line->decision_chips)
                           : *amount * 100.0;
  const double x = chips / static_cast<double>(decision.spot.pot_initial);
  // Sizes under a tenth of the pot or above ten pots are not added. The negated test also rejects
  // NaN.
  if (!(x >= 0.1 && x <= 10.0)) return out;
  const bool close = std::any_of(out.pot_fractions.begin(), out.pot_fractions.end(),
                                 [&](double f) { return std::fabs((f - x) / x) < 0.05; });
  if (close) return out;
  out.pot_fractions.push_back(x);
  // Sorting keeps the fractions ascending after the push.
  std::sort(out.pot_fractions.begin(), out.pot_fractions.end());
  return out;
}

domain::SpotConfig analysis_decision_spot(const DecisionPoint& decision, bool hero_is_oop) {
  domain::SpotConfig spot = decision.spot;
  const domain::PlayerSide hero = hero_is_oop ? domain::PlayerSide::OOP : domain::PlayerSide::IP;
  // Without a street line, the hero acts first on the decision's own pot and stack.
  spot.first_to_act = hero;
  if (const auto& line = decision.street_line) {
    // The street from its start: whoever opened it in the hand opens it in
    // the tree, whatever side the flag gives the hero.
    spot.pot_initial = line->pot_start;
    spot.stack_effective = line->stack_start;
    // When the line's actor did not open the street, the hero's opponent acts first in the tree.
    if (!line->actor_acts_first) spot.first_to_act = domain::opponent_of(hero);
  }
  return spot;
}

domain::GameTree analysis_decision_tree(const DecisionPoint& decision,
                                        const domain::SpotConfig& spot,
                                        const domain::BetSizeRule& rule) {
  const std::vector<domain::Action> none;
  // With no street line, the tree is built from the street's root with no prior actions.
  const std::vector<domain::Action>& line =
      decision.street_line ? decision.street_line->before : none;
  return domain::build_game_tree_along(spot, hero_size_bet_rule(rule, decision), line,
                                       analysis_runout_options(spot));
}

domain::RunoutOptions analysis_runout_options(const domain::SpotConfig& spot) {
  domain::RunoutOptions options;
  // Only a flop spot caps its runouts and solves the turn. The river is never solved.
  if (spot.board.street == domain::Street::Flop) {
    options.max_runout_cards = kFlopRunoutCards;
    options.runout_sampling_seed = kRunoutSeed;
    options.solve_turn = true;
  }
  options.solve_river = false;
  return options;
}

solver::SolveConfig analysis_solve_config(const domain::SpotConfig& spot, domain::GameTree tree,
                                          domain::PlayerRange oop_range,
                                          domain::PlayerRange ip_range,
                                          std::uint64_t max_iterations) {
  const bool flop = spot.board.street == domain::Street::Flop;
  solver::SolveConfig config;
  config.tree = std::move(tree);
  config.ranges = {std::move(oop_range), std::move(ip_range)};
  config.spot = spot;
  config.max_iterations = max_iterations;
  config.convergence_threshold = 0.001;
  config.use_cfr_plus = true;
  config.linear_weighting = true;
  config.discount_factor = 0.5;
  config.cfr_variant = solver::CfrVariant::LinearCFR;
  config.discount_alpha = 1.0;
  config.discount_beta = 0.0;
  config.discount_gamma = 2.0;
  // The turn is solved only from the flop, matching analysis_runout_options.
  config.solve_turn = flop;
  config.solve_river = false;
  if (flop) {
    config.max_runout_cards = kFlopRunoutCards;
    // The cap and seed are the same ones the tree was built with.
    config.runout_sampling_seed = kRunoutSeed;
  }
  config.positive_regret_discount = 0.0;
  config.negative_regret_discount = 0.0;
  config.average_strategy_discount = 0.0;
  config.pruning_enabled = false;
  config.pruning_min_iterations = 50;
  config.pruning_regret_epsilon = 0.0001;
  config.pruning_reactivate_every = 50;
  return config;
}

void run_analysis_worker(AnalysisJob job) {
  // The worker owns the job by value. Worker borrows it for the run.
  AnalysisStatus terminal;
  try {
    terminal = Worker(job).run();
  } catch (...) {
    const std::string message =
        exception_text(std::current_exception(), "analysis worker panicked (no string payload)");
    VX_ERROR(kCommandTarget, "Analysis worker panicked: {}", message);
    terminal = analysis::AnalysisFailed{message,
                                        persistence::build_empty_analysis_result(job.imported_hand_id)};
  }
  // The cell gets the terminal status even when the store refused it, so status reads see this
  // run's outcome.
  set_cell(*job.status, terminal);
  Status sent = job.app.emit("analysis-complete",
                             analysis::write_analysis_complete_payload(job.imported_hand_id, terminal));
  if (!sent.ok()) VX_WARN(kCommandTarget, "analysis-complete emit failed: {}", sent.error().message);
}

}  // namespace veltraxin::commands

namespace veltraxin::commands {

namespace {

Error session_lock_poisoned() {
  return make_error(fmt::format("Session lock poisoned: {}", kPoisonedLockText));
}

// Fails when the hand's analysis is still running. Called with the session lock held.
Status refuse_running(const std::map<std::string, AnalysisEntry, std::less<>>& entries,
                      std::string_view imported_hand_id) {
  // No entry, or an entry that is no longer in progress, lets a new analysis start.
  auto it = entries.find(imported_hand_id);
  if (it == entries.end()) return {};
  auto status = it->second.status->lock();
  // A poisoned status lock refuses the start.
  if (!status) return make_error(fmt::format("Status lock poisoned: {}", kPoisonedLockText));
  if (std::holds_alternative<analysis::AnalysisInProgress>(**status)) {
    return make_error(fmt::format(
        "An analysis is already running for hand '{}'. Call cancel_analysis first.",
        imported_hand_id));
  }
  return {};
}

Result<std::vector<DecisionPoint>> analysable_decisions(const hand_history::ImportedHand& hand) {
  VX_TRY(auto scanned, hand_history::collect_hero_decision_points(hand));
  std::vector<DecisionPoint> points;
  // Only the DecisionPoint alternatives are kept. Other scanned entries are dropped.
  for (auto& entry : scanned) {
    if (auto* point = std::get_if<DecisionPoint>(&entry)) points.push_back(std::move(*point));
  }
  return points;
}

}  // namespace

Status analyze_hand(const AnalyzeHandRequest& request, const AppHandle& app,
                    AnalysisSessionState& session,
                    const std::shared_ptr<persistence::Database>& database) {
  const std::string& hand_id = request.imported_hand_id;
  {
    // The first check runs before the hand is loaded, so a running analysis fails fast.
    auto entries = session.entries.lock();
    if (!entries) return session_lock_poisoned();
    VX_CHECK(refuse_running(**entries, hand_id));
  }

  VX_TRY(auto hand, persistence::load_imported_hand(*database, hand_id));
  if (!hand)
    return make_error(fmt::format("Imported hand not found: {}", json::clip_quoted_value(hand_id)));
  VX_TRY(auto decisions, analysable_decisions(*hand));

  // The new entry starts in progress with the decision count and an unset cancel flag. Its cell
  // and flag are shared with the job.
  AnalysisEntry entry{std::make_shared<AnalysisStatusCell>(AnalysisStatus{
                          analysis::AnalysisInProgress{0, decisions.size(), "Starting analysis"}}),
                      std::make_shared<AnalysisCancelFlag>(false)};
  std::optional<AnalysisEntry> previous;
  {
    // Tested again: another call for the same hand may have registered its
    // analysis while this one was loading the hand.
    auto entries = session.entries.lock();
    if (!entries) return session_lock_poisoned();
    VX_CHECK(refuse_running(**entries, hand_id));
    // operator[] creates the slot when it is missing. An existing entry is kept so it can be
    // restored if the worker fails to start.
    auto& slot = (**entries)[hand_id];
    if (slot.status) previous = slot;
    slot = entry;
  }

  // The job copies the ranges and rule from the request and takes the decisions by move.
  AnalysisJob job{hand_id,
                  std::move(decisions),
                  request.hero_is_oop,
                  request.default_oop_range,
                  request.default_ip_range,
                  request.bet_size_rules,
                  request.max_iterations,
                  entry.status,
                  entry.cancel,
                  database,
                  app};
  Status started = app.start_worker("analysis", [job = std::move(job)]() mutable {
    run_analysis_worker(std::move(job));
  });
  if (started.ok()) return {};

  // No worker runs for the new entry: put the hand's previous entry back.
  if (auto entries = session.entries.lock()) {
    auto it = (*entries)->find(hand_id);
    if (it != (*entries)->end() && it->second.status == entry.status) {
      if (previous) {
        it->second = *previous;
      } else {
        (*entries)->erase(it);
      }
    }
  }
  return started.error();
}

}  // namespace veltraxin::commands
