// The analysis worker run directly: where a cancel lands decides one kind for
// the stored row, the status cell and the events.

#include "commands/analysis_queue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "hand_history/decision_points.h"
#include "hand_history/pokerstars.h"
#include "json/record.h"
#include "persistence/analysis_results_store.h"
#include "persistence/imported_hand_store.h"
#include "support/cash_session.h"
#include "support/pokerstars_hands.h"
#include "support/recording_events.h"
#include "support/temp_database.h"

namespace veltraxin::commands {
namespace {

using analysis::AnalysisStatus;

// Raises the cancel flag when the named progress kind arrives the n-th time.
class CancellingSink : public testing::RecordingEventSink {
 public:
  // kind_ is stored already wrapped as "kind":"<kind>", so emit matches the JSON key and value
  // pair and not a bare word that could occur elsewhere in a payload.
  CancellingSink(std::shared_ptr<AnalysisCancelFlag> flag, std::string kind, int nth)
      : flag_(std::move(flag)), kind_("\"kind\":\"" + std::move(kind) + "\""), nth_(nth) {}
  Status emit(std::string_view event, std::string_view payload_json) override {
    // The countdown runs only on matching events, because && short-circuits. With nth 2 the flag
    // rises on the second match, and later matches push nth_ below zero, so it is raised once. The
    // event is still forwarded and recorded afterwards.
    if (payload_json.find(kind_) != std::string_view::npos && --nth_ == 0) flag_->store(true);
    return RecordingEventSink::emit(event, payload_json);
  }

 private:
  std::shared_ptr<AnalysisCancelFlag> flag_;
  std::string kind_;
  int nth_;
};

// A temp database holding one imported hand, plus the hero's first two decision points from it.
struct WorkerFixture {
  testing::TempDatabase db;
  std::string hand_id;
  std::vector<analysis::DecisionPoint> decisions;

  WorkerFixture() {
    auto hand = hand_history::parse_pokerstars_hand(testing::kHandH1);
    // The hand is saved first so that the worker, the override rows and the store queries in the
    // tests all find it under hand_id.
    EXPECT_TRUE(persistence::save_imported_hand(db.db(), *hand).value());
    hand_id = hand->id;
    auto scanned = hand_history::collect_hero_decision_points(*hand);
    EXPECT_TRUE(scanned.ok());
    for (auto& entry : *scanned) {
      // Scanned entries are a variant; only the DecisionPoint alternatives are kept, and the
      // others are dropped.
      if (auto* point = std::get_if<analysis::DecisionPoint>(&entry)) decisions.push_back(*point);
    }
    // The flop bet and the turn check; the river fold is a third point.
    decisions.resize(2);
  }

  AnalysisJob job(const std::shared_ptr<EventSink>& sink,
                  const std::shared_ptr<AnalysisCancelFlag>& cancel) {
    // 20 sits in the slot that HandAnalysis fills from its iterations parameter. The sink goes
    // into the AppHandle, so every event the worker emits lands in the test's recorder.
    AnalysisJob job{hand_id, decisions, true, {}, {}, {}, 20, nullptr, cancel, db.handle(),
                    AppHandle(sink, std::make_shared<WorkerThreads>())};
    // One OOP combo against three IP combos keeps each solve tiny.
    job.default_oop_range.combos = {{"QcQd", 1.0}};
    job.default_ip_range.combos = {{"9h9s", 1.0}, {"AdKh", 1.0}, {"KdQs", 1.0}};
    job.bet_size_rules.pot_fractions = {0.5};
    job.bet_size_rules.allow_all_in = true;
    job.bet_size_rules.max_raises = 1;
    // The cell starts in progress at 0 of decisions.size(). Tests copy this shared pointer before
    // the job is moved into the worker, so they can read the final status afterwards.
    job.status = std::make_shared<AnalysisStatusCell>(
        AnalysisStatus{analysis::AnalysisInProgress{0, decisions.size(), "Starting analysis"}});
    return job;
  }
};

// Returns status.kind from the first analysis-complete event, or "none" when there is no such
// event. value() and the chained find calls assume that the payload parses and holds status.kind.
std::string complete_kind(const std::vector<testing::RecordedEvent>& events) {
  for (const auto& e : events) {
    if (e.name == "analysis-complete") {
      return json::parse(e.payload_json).value().find("status")->find("kind")->as_string();
    }
  }
  return "none";
}

TEST(AnalysisWorker, a_cancel_before_the_first_decision_leaves_an_empty_partial_result) {
  WorkerFixture f;
  ASSERT_EQ(f.decisions.size(), 2u);
  // The flag is already set, so the worker meets it before starting any decision.
  auto cancel = std::make_shared<AnalysisCancelFlag>(true);
  auto sink = std::make_shared<testing::RecordingEventSink>();
  AnalysisJob job = f.job(sink, cancel);
  auto cell = job.status;
  run_analysis_worker(std::move(job));

  const auto events = sink->events();
  // Exactly three events: started, finished with cancelled true, and analysis-complete. No
  // per-decision events are emitted.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].payload_json, R"({"imported_hand_id":")" + f.hand_id +
                                        R"(","kind":"started","total":2})");
  EXPECT_EQ(events[1].payload_json,
            R"({"imported_hand_id":")" + f.hand_id + R"(","kind":"finished","cancelled":true})");
  EXPECT_EQ(complete_kind(events), "cancelled");
  auto stored = persistence::load_analysis_status(f.db.db(), f.hand_id).value();
  ASSERT_TRUE(stored.has_value());
  const auto& partial = std::get<analysis::AnalysisCancelled>(*stored).partial;
  EXPECT_TRUE(partial.decisions.empty());
  EXPECT_FALSE(partial.completed_at.has_value());
  // The in-memory cell and the stored row must hold the same terminal status.
  EXPECT_EQ(**cell->lock(), *stored);
}

TEST(AnalysisWorker, a_cancel_after_the_last_check_ends_complete_everywhere) {
  WorkerFixture f;
  auto cancel = std::make_shared<AnalysisCancelFlag>(false);
  // Raised during the last decision's solve, after its cancel check: the
  // solve stops early and the loop ends normally.
  auto sink = std::make_shared<CancellingSink>(cancel, "solve_start", 2);
  AnalysisJob job = f.job(sink, cancel);
  auto cell = job.status;
  run_analysis_worker(std::move(job));

  const auto events = sink->events();
  // The flag is set, yet no later cancel check reads it, so the outcome is complete.
  EXPECT_EQ(complete_kind(events), "complete");
  bool finished_uncancelled = false;
  for (const auto& e : events) {
    finished_uncancelled |= e.payload_json.find(R"("kind":"finished","cancelled":false)") !=
                            std::string::npos;
  }
  EXPECT_TRUE(finished_uncancelled);
  auto stored = persistence::load_analysis_status(f.db.db(), f.hand_id).value();
  ASSERT_TRUE(stored.has_value());
  ASSERT_TRUE(std::holds_alternative<analysis::AnalysisComplete>(*stored));
  // Both decisions are kept, including the one whose solve was cut short.
  EXPECT_EQ(std::get<analysis::AnalysisComplete>(*stored).result.decisions.size(), 2u);
  EXPECT_EQ(**cell->lock(), *stored);
}

TEST(AnalysisWorker, a_cancel_during_a_solve_keeps_that_decision_and_stops_at_the_next) {
  WorkerFixture f;
  auto cancel = std::make_shared<AnalysisCancelFlag>(false);
  // nth 1 raises the flag during the first decision's solve. That decision is kept, and the check
  // before the second decision stops the run.
  auto sink = std::make_shared<CancellingSink>(cancel, "solve_start", 1);
  AnalysisJob job = f.job(sink, cancel);
  run_analysis_worker(std::move(job));
  EXPECT_EQ(complete_kind(sink->events()), "cancelled");
  auto stored = persistence::load_analysis_status(f.db.db(), f.hand_id).value();
  const auto& partial = std::get<analysis::AnalysisCancelled>(*stored).partial;
  EXPECT_EQ(partial.decisions.size(), 1u);
  EXPECT_FALSE(partial.completed_at.has_value());
  // A solve cut short is never stored in the library.
  EXPECT_EQ(f.db.scalar("SELECT COUNT(*) FROM solve_library"), "0");
}

TEST(AnalysisWorker, an_unreadable_override_skips_its_decision) {
  WorkerFixture f;
  // An override for decision 0 whose range text is not JSON makes the range resolver fail for that
  // decision only.
  f.db.exec("INSERT INTO hand_range_overrides VALUES ('" + f.hand_id +
            "', 0, NULL, 'not json', '2024-01-01T00:00:00+00:00')");
  auto cancel = std::make_shared<AnalysisCancelFlag>(false);
  auto sink = std::make_shared<testing::RecordingEventSink>();
  AnalysisJob job = f.job(sink, cancel);
  // Only decision 0 is kept, so the single result entry is the skipped one.
  job.decisions.resize(1);
  auto cell = job.status;
  run_analysis_worker(std::move(job));
  const auto& result = std::get<analysis::AnalysisComplete>(**cell->lock()).result;
  ASSERT_EQ(result.decisions.size(), 1u);
  // A skipped decision counts as unmatched.
  EXPECT_EQ(result.unmatched_decisions, 1u);
  const auto* skipped = std::get_if<analysis::Skipped>(&result.decisions[0].solve_source);
  ASSERT_NE(skipped, nullptr);
  // rfind(prefix, 0) == 0 is a starts-with test; the parser's own message after the colon is not
  // pinned.
  EXPECT_EQ(skipped->reason.rfind("range resolver failed: override range_json for hand '" +
                                      f.hand_id + "' decision 0 did not parse: ",
                                  0),
            0u);
}

// Throws from inside the run, as a fault deep in a solve would.
class ThrowingSink : public testing::RecordingEventSink {
 public:
  // The first decision_start event throws out of emit, so the exception travels up through the
  // worker's run.
  Status emit(std::string_view event, std::string_view payload_json) override {
    if (payload_json.find(R"("kind":"decision_start")") != std::string_view::npos) {
      throw std::runtime_error("engine invariant broken");
    }
    return RecordingEventSink::emit(event, payload_json);
  }
};

TEST(AnalysisWorker, a_fault_in_the_run_fails_the_status_without_a_stored_row) {
  WorkerFixture f;
  auto sink = std::make_shared<ThrowingSink>();
  AnalysisJob job = f.job(sink, std::make_shared<AnalysisCancelFlag>(false));
  auto cell = job.status;
  run_analysis_worker(std::move(job));
  // The worker turns the exception into AnalysisFailed, carrying the exception's message and an
  // empty partial, and writes no analysis_results row.
  const AnalysisStatus status = **cell->lock();
  const auto* failed = std::get_if<analysis::AnalysisFailed>(&status);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->error, "engine invariant broken");
  EXPECT_TRUE(failed->partial.decisions.empty());
  EXPECT_EQ(complete_kind(sink->events()), "failed");
  EXPECT_EQ(f.db.scalar("SELECT COUNT(*) FROM analysis_results"), "0");
}

// The store refuses the terminal row: the run ends failed, in the cell and in
// the event alike, and still carries what it found, whether it ran to the end
// or was cancelled before it began.
TEST(AnalysisWorker, a_result_the_store_refuses_ends_failed_with_what_the_run_found) {
  // decisions is the expected size of the partial and also its unmatched count; completed says
  // whether completed_at is set.
  struct Case {
    std::string name;
    bool cancel_at_start;
    std::size_t decisions;
    bool completed;
  };
  // The complete case runs one decision, skipped by the damaged override. The cancelled case sets
  // the flag before the run, so no decision is reached.
  for (const Case& c : {Case{"complete", false, 1, true}, Case{"cancelled", true, 0, false}}) {
    SCOPED_TRACE(c.name);
    WorkerFixture f;
    // A damaged override skips the decision without a solve.
    f.db.exec("INSERT INTO hand_range_overrides VALUES ('" + f.hand_id +
              "', 0, NULL, 'not json', '2024-01-01T00:00:00+00:00')");
    // The trigger aborts every insert into analysis_results with the message 'refused by test',
    // which surfaces after the "Result not saved: " prefix.
    f.db.exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON analysis_results BEGIN "
        "SELECT RAISE(ABORT, 'refused by test'); END");
    auto sink = std::make_shared<testing::RecordingEventSink>();
    AnalysisJob job = f.job(sink, std::make_shared<AnalysisCancelFlag>(c.cancel_at_start));
    job.decisions.resize(1);
    auto cell = job.status;
    run_analysis_worker(std::move(job));

    const AnalysisStatus status = **cell->lock();
    const auto* failed = std::get_if<analysis::AnalysisFailed>(&status);
    // On failure the actual kind is printed, to show which terminal state was reached instead.
    ASSERT_NE(failed, nullptr) << analysis::analysis_status_kind(status);
    EXPECT_EQ(failed->error, "Result not saved: refused by test");
    EXPECT_EQ(failed->partial.imported_hand_id, f.hand_id);
    EXPECT_EQ(failed->partial.decisions.size(), c.decisions);
    EXPECT_EQ(failed->partial.unmatched_decisions, c.decisions);
    EXPECT_EQ(failed->partial.completed_at.has_value(), c.completed);

    const auto events = sink->events();
    EXPECT_EQ(complete_kind(events), "failed");
    EXPECT_EQ(events.back().name, "analysis-complete");
    // The last event must be exactly the payload written for the cell's status, so the event and
    // the cell report the same failure.
    EXPECT_EQ(events.back().payload_json,
              analysis::write_analysis_complete_payload(f.hand_id, status));
    EXPECT_EQ(f.db.scalar("SELECT COUNT(*) FROM analysis_results"), "0");
  }
}

TEST(AnalysisWorker, the_heros_own_size_joins_the_rule_unless_one_is_within_five_percent) {
  analysis::DecisionPoint d;
  // Spot units are hand units × 100 against a pot of 100. So 0.55 is 55, which is 0.55 of the pot
  // and gets appended. 0.52 stays within five percent of 0.5 and is dropped. 12.0 (12 pots) and
  // 0.05 leave the rule unchanged, while 2.0 is appended.
  d.hero_action.action = "Bet";
  d.spot.pot_initial = 100;
  domain::BetSizeRule rule;
  rule.pot_fractions = {0.5};
  struct Case {
    double amount;  // hand units: spot units / 100
    std::vector<double> fractions;
  };
  for (const Case& c : {Case{0.55, {0.5, 0.55}}, Case{0.52, {0.5}}, Case{12.0, {0.5}},
                        Case{0.05, {0.5}}, Case{2.0, {0.5, 2.0}}}) {
    d.hero_action.amount = c.amount;
    EXPECT_EQ(hero_size_bet_rule(rule, d).pot_fractions, c.fractions) << c.amount;
  }
  // A call adds no size even at the same 0.55 amount, since only the bet action is checked for a
  // size.
  d.hero_action.action = "call";
  d.hero_action.amount = 0.55;
  EXPECT_EQ(hero_size_bet_rule(rule, d).pot_fractions, std::vector<double>{0.5});
}

}  // namespace
}  // namespace veltraxin::commands

namespace veltraxin::commands {
namespace {

// Runs the analysis of one PokerStars hand with tiny ranges and a short solve.
struct HandAnalysis {
  testing::TempDatabase db;
  std::vector<hand_history::HeroDecision> scanned;
  std::vector<analysis::DecisionPoint> points;
  analysis::AnalysisResult result;

  // The default rule is one half-pot size, all-in allowed and two raises.
  HandAnalysis(std::string_view text, bool hero_is_oop, std::uint64_t iterations = 20,
               domain::BetSizeRule rule = domain::BetSizeRule{{0.5}, true, 2, std::nullopt}) {
    auto hand = hand_history::parse_pokerstars_hand(text);
    // A parse failure is thrown, so the test stops with the parser's message.
    if (!hand.ok()) throw std::runtime_error(hand.error().message);
    EXPECT_TRUE(persistence::save_imported_hand(db.db(), *hand).value());
    scanned = hand_history::collect_hero_decision_points(*hand).value();
    for (auto& entry : scanned) {
      if (auto* point = std::get_if<analysis::DecisionPoint>(&entry)) points.push_back(*point);
    }
    auto sink = std::make_shared<testing::RecordingEventSink>();
    AnalysisJob job{hand->id, points, hero_is_oop, {}, {}, {}, iterations, nullptr,
                    std::make_shared<AnalysisCancelFlag>(false), db.handle(),
                    AppHandle(sink, std::make_shared<WorkerThreads>())};
    // Both sides get the same four combos.
    const domain::PlayerRange range{{{"QcQd", 1.0}, {"9h8h", 1.0}, {"JcTc", 1.0}, {"6d5d", 1.0}}};
    job.default_oop_range = range;
    job.default_ip_range = range;
    job.bet_size_rules = rule;
    // The cell starts idle here. After the run it must hold AnalysisComplete, otherwise std::get
    // throws.
    job.status = std::make_shared<AnalysisStatusCell>(AnalysisStatus{analysis::AnalysisIdle{}});
    auto cell = job.status;
    run_analysis_worker(std::move(job));
    result = std::get<analysis::AnalysisComplete>(**cell->lock()).result;
  }
};

// Action kinds of the frequency rows in order; empty when the rows are absent.
std::vector<std::string> kinds(const std::optional<std::vector<analysis::ActionFrequency>>& rows) {
  std::vector<std::string> out;
  if (rows) {
    for (const auto& row : *rows) out.push_back(row.action_kind);
  }
  return out;
}

// A decision counts as priced when it has a fresh solve, an EV for the hero's action and an EV
// loss of at most 1e-9. When the solve was skipped, its reason is printed.
void expect_priced(const analysis::DecisionComparison& c) {
  EXPECT_TRUE(std::holds_alternative<analysis::FreshSolve>(c.solve_source))
      << c.decision.hero_action.raw << ": "
      << (std::holds_alternative<analysis::Skipped>(c.solve_source)
              ? std::get<analysis::Skipped>(c.solve_source).reason
              : "");
  EXPECT_TRUE(c.hero_action_ev_mbb_per_100.has_value()) << c.decision.hero_action.raw;
  ASSERT_TRUE(c.ev_loss_mbb_per_100.has_value()) << c.decision.hero_action.raw;
  EXPECT_LE(*c.ev_loss_mbb_per_100, 1e-9);
}

TEST(AnalysisWorker, calls_and_a_check_behind_are_compared_where_the_hero_faced_them) {
  // Both seats are run, so each street's decision is checked with the hero in position and out of
  // it.
  for (bool hero_is_oop : {false, true}) {
    HandAnalysis run(testing::kCallCheckCall, hero_is_oop);
    ASSERT_EQ(run.result.decisions.size(), 3u) << hero_is_oop;
    EXPECT_EQ(run.result.unmatched_decisions, 0u);
    for (const auto& c : run.result.decisions) expect_priced(c);
    const auto& flop = run.result.decisions[0];
    const auto& turn = run.result.decisions[1];
    const auto& river = run.result.decisions[2];
    // A decision facing a bet offers fold, call, raise and allin. The turn, reached by the
    // villain's check, offers check, bet and allin.
    EXPECT_EQ(kinds(flop.solver_hand_frequencies),
              (std::vector<std::string>{"fold", "call", "raise", "allin"}));
    EXPECT_EQ(kinds(river.solver_hand_frequencies),
              (std::vector<std::string>{"fold", "call", "raise", "allin"}));
    EXPECT_EQ(kinds(turn.solver_hand_frequencies),
              (std::vector<std::string>{"check", "bet", "allin"}));

    // The turn check: the villain's check is the root's only action, and the
    // hero's check behind it ends the street.
    const domain::SpotConfig spot = analysis_decision_spot(run.points[1], hero_is_oop);
    const domain::GameTree tree =
        analysis_decision_tree(run.points[1], spot, domain::BetSizeRule{{0.5}, true, 2, {}});
    const domain::PlayerSide hero = hero_is_oop ? domain::PlayerSide::OOP : domain::PlayerSide::IP;
    const domain::GameTreeNode& root = *tree.find("root");
    EXPECT_EQ(root.active_player, domain::opponent_of(hero));
    ASSERT_EQ(root.actions.size(), 1u);
    EXPECT_EQ(root.actions[0].kind, domain::ActionKind::Check);
    const domain::GameTreeNode& node = *tree.find("root.0");
    EXPECT_EQ(node.active_player, hero);
    EXPECT_EQ(node.pot, 1200u);
    // The check-behind child is terminal, so the street ends there.
    EXPECT_TRUE(tree.find(node.children.at(domain::ActionKey{domain::ActionKind::Check, {}}))
                    ->is_terminal);
  }
}

TEST(AnalysisWorker, a_fold_facing_a_bet_is_priced_at_the_folds_own_value) {
  HandAnalysis run(testing::kCallCheckFold, false);
  ASSERT_EQ(run.result.decisions.size(), 3u);
  EXPECT_EQ(run.result.unmatched_decisions, 0u);
  // -6 big blinds expressed as mbb per 100 hands is 6 × 1000 × 100 = 600000, the figure checked
  // below.
  const auto& fold = run.result.decisions[2];
  EXPECT_EQ(fold.decision.hero_action.action, "fold");
  expect_priced(fold);
  // Folding gives up the hero's half of the $12 river pot: -6 big blinds.
  EXPECT_NEAR(*fold.hero_action_ev_mbb_per_100, -6.0 * 100000.0, 1e-6);
}

TEST(AnalysisWorker, every_heads_up_postflop_decision_of_a_cash_session_is_matched) {
  const std::string locked =
      "This decision node is a locked all-in run-out — one player is already all-in, so there "
      "is no postflop strategy to solve. Use the ICM Push/Fold analysis for preflop jam/call "
      "decisions, or pick a street where both players still have chips behind.";
  const std::string three_way =
      "Veltraxin hand-to-spot is currently limited to heads-up decision nodes; found 3 active "
      "players (derived from action history)";
  // points counts the decision points across all hands; skipped collects the scanner's skip
  // reasons in order.
  std::size_t points = 0;
  std::vector<std::string> skipped;
  for (const std::string& text : hand_history::split_pokerstars_hands(testing::kCashSession)) {
    // A few iterations and small trees: only whether each decision is
    // matched counts here. Without an all-in size the hero's river shove is
    // the closest raise.
    HandAnalysis run(text, true, 3, domain::BetSizeRule{{1.0}, false, 1, std::nullopt});
    // Skips come from the scanner, not the worker, so they never appear in run.result.
    for (const auto& entry : run.scanned) {
      if (const auto* skip = std::get_if<hand_history::SkippedDecision>(&entry)) {
        skipped.push_back(skip->reason);
      }
    }
    points += run.points.size();
    ASSERT_EQ(run.result.decisions.size(), run.points.size());
    EXPECT_EQ(run.result.unmatched_decisions, 0u) << text;
    for (const auto& c : run.result.decisions) expect_priced(c);
  }
  // 35 matched points across the session, plus one locked all-in skip and three three-way skips.
  EXPECT_EQ(points, 35u);
  EXPECT_EQ(skipped, (std::vector<std::string>{locked, three_way, three_way, three_way}));
}

}  // namespace
}  // namespace veltraxin::commands
