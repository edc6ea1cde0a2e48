/*
 * Tests the heads-up push/fold equilibrium solver. The tests check its result against a published
 * 10 big blind chart, and its reported residual against a plain per-combo recomputation of both
 * players' values. They also check the first best responses, the outcome values in big blinds and
 * under ICM, and the config checks. plain_values rebuilds each class's jam and call value from a
 * solved result, the outcomes and the matrix. The residual test then measures how much each side
 * could gain by best-responding.
 */
#include "nash/push_fold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "icm/exact_icm.h"
#include "icm/icm_input.h"
#include "nash/hand_classes.h"
#include "support/nash_matrices.h"

namespace veltraxin::nash {
namespace {

// Without ICM the outcomes are in big blinds. The outcome result is dereferenced unchecked, so
// only configs that pass the checks belong here.
PushFoldResult solve_in_chips(double eff_stack_bb, double ante_bb, const EquityMatrix& matrix) {
  auto outcomes = push_fold_outcomes(PushFoldConfig{eff_stack_bb, ante_bb, std::nullopt});
  return solve_push_fold_equilibrium(*outcomes, matrix);
}

// Labels of a chart written the usual way ("22+", "Q2s+", "87o").
std::set<std::string> chart_labels(const std::vector<std::string>& entries) {
  // Ranks run from low to high, so a character's index is its rank minus 2.
  const std::string ranks = "23456789TJQKA";
  std::set<std::string> labels;
  for (std::string entry : entries) {
    const bool plus = entry.back() == '+';
    if (plus) entry.pop_back();
    // A pair entry expands from its rank up to AA.
    if (entry[0] == entry[1]) {
      for (std::size_t r = ranks.find(entry[0]); r < ranks.size(); ++r) {
        labels.insert(std::string(2, ranks[r]));
      }
      continue;
    }
    // A third character picks one kind; without it both suited and offsuit are added.
    const std::string kinds = entry.size() == 3 ? std::string(1, entry[2]) : "so";
    const std::size_t first = ranks.find(entry[1]);
    // With '+', the kicker runs from entry[1] up to just below entry[0], for example "Q7o+" gives
    // Q7o through QJo; without '+', only entry[1] is added.
    const std::size_t last = plus ? ranks.find(entry[0]) : first + 1;
    for (std::size_t r = first; r < last; ++r) {
      for (char kind : kinds) labels.insert(std::string{entry[0], ranks[r], kind});
    }
  }
  return labels;
}

double combos_of(const std::set<std::string>& labels) {
  double combos = 0.0;
  // Combos per label: 6 for a pair, 4 suited, 12 offsuit.
  for (const auto& label : labels) combos += label.size() == 2 ? 6 : (label[2] == 's' ? 4 : 12);
  return combos;
}

// The small blind's jamming value and the big blind's calling value of every
// class against the other's strategy, summed combo by combo: the plain
// computation the solver's kernels replace.
struct PlainValues {
  std::array<double, kClassCount> jam_ev{}, call_ev{};
};
PlainValues plain_values(const PushFoldResult& result, const PushFoldOutcomes& v,
                         const EquityMatrix& matrix) {
  const auto& w = class_combo_weights();
  PlainValues out;
  double jam_combos = 0, call_combos = 0;
  for (std::size_t k = 0; k < kClassCount; ++k) {
    jam_combos += w[k] * result.strategies[k].jam_freq;
    call_combos += w[k] * result.strategies[k].call_freq;
  }
  // p is the share of all 1326 combos the big blind calls with, the chance a jam is called.
  const double p = call_combos / 1326;
  for (std::size_t i = 0; i < kClassCount; ++i) {
    double vs_jams = 0, vs_calls = 0;
    for (std::size_t k = 0; k < kClassCount; ++k) {
      vs_jams += w[k] * result.strategies[k].jam_freq * matrix.at(i, k);
      vs_calls += w[k] * result.strategies[k].call_freq * matrix.at(i, k);
    }
    // Class i's showdown equity is averaged over the jamming range by combo weight; when that
    // range is empty it is taken as 0.5.
    const double e_call = jam_combos > 0 ? vs_jams / jam_combos : 0.5;
    const double e_jam = call_combos > 0 ? vs_calls / call_combos : 0.5;
    out.call_ev[i] = e_call * v.bb_win + (1 - e_call) * v.bb_lose;
    // A jam is called with probability p and goes to showdown, and otherwise it takes the steal.
    out.jam_ev[i] = p * (e_jam * v.sb_win + (1 - e_jam) * v.sb_lose) + (1 - p) * v.sb_steal;
  }
  return out;
}

TEST(PushFold, TenBigBlindsJamsThePublishedNashChart) {
  // 400 samples per pair instead of 8,000 keep the test fast; only border
  // classes move with the sampling noise.
  const EquityMatrix& matrix = testing::sampled_equity_matrix(400);
  const PushFoldResult result = solve_in_chips(10, 0, matrix);
  ASSERT_EQ(result.strategies.size(), kClassCount);
  EXPECT_EQ(result.strategies.front().label, "AA");
  EXPECT_EQ(result.strategies.back().label, "22");

  const std::set<std::string> chart =
      chart_labels({"22+", "A2+", "K2+", "Q2s+", "Q7o+", "J3s+", "J8o+", "T4s+", "T8o+", "95s+",
                    "97o+", "84s+", "87o", "74s+", "76o", "64s+", "53s+", "43s"});
  // The chart covers 774 combos.
  ASSERT_EQ(combos_of(chart), 774);
  std::set<std::string> jams, both, either = chart;
  for (const auto& row : result.strategies) {
    // A class counts as a jam when its frequency is at least 0.5.
    if (row.jam_freq >= 0.5) jams.insert(row.label);
  }
  for (const auto& label : jams) {
    either.insert(label);
    if (chart.count(label)) both.insert(label);
  }
  // The combos in both sets, divided by the combos in either, must be at least 95 percent, so a
  // few border classes may differ.
  EXPECT_GE(combos_of(both) / combos_of(either), 0.95);
}

TEST(PushFold, ReportedResidualIsTheBestResponseGainOfTheReportedStrategies) {
  const EquityMatrix& matrix = testing::sampled_equity_matrix(100);
  for (const auto& [stack, ante] : std::vector<std::pair<double, double>>{{10, 0}, {6, 0.25}, {15, 0.1}}) {
    const auto outcomes = *push_fold_outcomes(PushFoldConfig{stack, ante, std::nullopt});
    const PushFoldResult result = solve_push_fold_equilibrium(outcomes, matrix);
    const PlainValues values = plain_values(result, outcomes, matrix);
    const auto& w = class_combo_weights();
    double gain_sb = 0, gain_bb = 0, jam_share = 0;
    for (std::size_t i = 0; i < kClassCount; ++i) {
      const double jam = result.strategies[i].jam_freq, call = result.strategies[i].call_freq;
      // For each class the gain is the better of jam and fold, minus the value of the reported
      // mix, weighted by combos.
      gain_sb += w[i] * (std::max(values.jam_ev[i], outcomes.sb_fold) -
                         ((1 - jam) * outcomes.sb_fold + jam * values.jam_ev[i]));
      // The big blind's gain is later scaled by jam_share, since the big blind only acts when the
      // small blind jams.
      gain_bb += w[i] * (std::max(values.call_ev[i], outcomes.bb_fold) -
                         ((1 - call) * outcomes.bb_fold + call * values.call_ev[i]));
      jam_share += w[i] * jam / 1326;
    }
    // In chips the residual's unit is the whole pot of 2 × stack.
    const double expected = std::max(gain_sb / 1326, jam_share * gain_bb / 1326) / (2 * stack);
    EXPECT_NEAR(result.residual, expected, 1e-12) << stack;
    // converged is exactly residual < 1e-4, and the iteration count stays between 1 and 5000.
    EXPECT_EQ(result.converged, result.residual < 1e-4);
    EXPECT_GE(result.iterations, 1u);
    EXPECT_LE(result.iterations, 5000u);
    EXPECT_NEAR(result.jam_fraction, jam_share, 1e-12);
    for (const auto& row : result.strategies) {
      EXPECT_GE(row.jam_freq, 0.0);
      EXPECT_LE(row.jam_freq, 1.0);
      EXPECT_GE(row.call_freq, 0.0);
      EXPECT_LE(row.call_freq, 1.0);
    }
  }
}

TEST(PushFold, HalfABigBlindJamsAndCallsEverythingAtOnce) {
  // With half a big blind everything jams and calls in the first iteration, with a residual of
  // exactly 0.
  const PushFoldResult result = solve_in_chips(0.5, 0, testing::sampled_equity_matrix(100));
  EXPECT_EQ(result.iterations, 1u);
  EXPECT_EQ(result.residual, 0.0);
  EXPECT_TRUE(result.converged);
  EXPECT_EQ(result.jam_fraction, 1.0);
  EXPECT_EQ(result.call_fraction, 1.0);
  for (const auto& row : result.strategies) {
    EXPECT_EQ(row.jam_freq, 1.0);
    EXPECT_EQ(row.call_freq, 1.0);
  }
}

TEST(PushFold, FirstBestResponsesAreJamAndCallEverything) {
  // Against a big blind that never calls every jam is worth the steal, and
  // against an empty jamming range every call is worth half the pot.
  const EquityMatrix matrix = testing::flat_equity_matrix();
  const auto& w = class_combo_weights();
  // All-zero frequencies: a range that never jams or calls.
  const std::array<double, kClassCount> never{};
  for (const double ante : {0.0, 0.4}) {
    const auto v = *push_fold_outcomes(PushFoldConfig{8, ante, std::nullopt});
    std::array<double, kClassCount> jam_evs{}, call_evs{};
    push_fold_jam_evs(never, 0.0, w, matrix, v, jam_evs);
    push_fold_call_evs(never, w, matrix, v, call_evs);
    for (std::size_t i = 0; i < kClassCount; ++i) {
      EXPECT_EQ(jam_evs[i], v.sb_steal);
      EXPECT_GT(jam_evs[i], v.sb_fold);
      // With no jams, each call's equity falls back to 0.5, so its value is 0.5 × bb_win (16,
      // twice the stack) + 0.5 × bb_lose (0) = 8, whatever the ante.
      EXPECT_EQ(call_evs[i], 8.0);
      EXPECT_GT(call_evs[i], v.bb_fold);
    }
  }
}

TEST(PushFold, OutcomesInBigBlinds) {
  // Each seat posts h = ante / 2 = 0.5. sb_fold = 10 − 0.5 − 0.5 = 9, sb_steal = 10 + 1 + 0.5 =
  // 11.5, bb_fold = 10 − 1 − 0.5 = 8.5, and a win is 2 × 10 = 20.
  const auto v = *push_fold_outcomes(PushFoldConfig{10, 1, std::nullopt});
  EXPECT_EQ(v.sb_fold, 9.0);
  EXPECT_EQ(v.sb_steal, 11.5);
  EXPECT_EQ(v.sb_win, 20.0);
  EXPECT_EQ(v.sb_lose, 0.0);
  EXPECT_EQ(v.bb_fold, 8.5);
  EXPECT_EQ(v.bb_win, 20.0);
  EXPECT_EQ(v.bb_lose, 0.0);
  EXPECT_EQ(v.spread(), 20.0);
  // spread is 20 for those outcomes; when all seven outcomes are equal it is held at 1e-9 instead
  // of 0.
  EXPECT_EQ((PushFoldOutcomes{1, 1, 1, 1, 1, 1, 1}.spread()), 1e-9);
}

TEST(PushFold, IcmOutcomesPriceEachEndingOfTheHandWithTheEngine) {
  // Small blind at seat 2, big blind at seat 0, ten chips a big blind and
  // h = 0.25, so every stack lands on a half chip and rounds away from zero.
  const NashIcmContext icm{{300, 500, 200, 400}, {50, 30, 20}, 2, 0, 10.0};
  const auto v = push_fold_outcomes(PushFoldConfig{10, 0.5, icm});
  ASSERT_TRUE(v.ok()) << v.error().message;
  auto seats = [&](std::uint64_t sb_chips, std::uint64_t bb_chips) {
    std::vector<std::uint64_t> stacks = icm.stacks;
    stacks[2] = sb_chips;
    // The two blinds' stacks are replaced outright by each ending's chip count, whatever
    // icm.stacks held for them; the other seats keep theirs.
    stacks[0] = bb_chips;
    const auto exact = *icm::icm_equities_exact(stacks, icm.payouts);
    return std::make_pair(exact[2], exact[0]);
  };
  // 9.25 × 10 = 92.5 rounds to 93 and 10.75 × 10 = 107.5 rounds to 108; the steal gives 112.5 →
  // 113 and 87.5 → 88.
  const auto fold = seats(93, 108);    // 9.25 and 10.75 bb
  const auto steal = seats(113, 88);   // 11.25 and 8.75 bb
  const auto sb_wins = seats(200, 0);  // 2 × 10 bb and nothing
  const auto bb_wins = seats(0, 200);
  EXPECT_DOUBLE_EQ(v->sb_fold, fold.first);
  EXPECT_DOUBLE_EQ(v->sb_steal, steal.first);
  // The big blind's fold is priced by the steal ending, bb_lose by the small blind's win, and
  // sb_lose by the big blind's win.
  EXPECT_DOUBLE_EQ(v->bb_fold, steal.second);
  EXPECT_DOUBLE_EQ(v->sb_win, sb_wins.first);
  EXPECT_DOUBLE_EQ(v->bb_lose, sb_wins.second);
  EXPECT_DOUBLE_EQ(v->sb_lose, bb_wins.first);
  EXPECT_DOUBLE_EQ(v->bb_win, bb_wins.second);
}

TEST(PushFold, ConfigChecksNameTheFaultyField) {
  const NashIcmContext icm{{100, 200, 300}, {60, 40}, 0, 1, 10.0};
  auto with_seats = [&](std::vector<std::uint64_t> stacks, std::uint64_t sb, std::uint64_t bb) {
    NashIcmContext context = icm;
    context.stacks = std::move(stacks);
    context.sb_index = sb;
    context.bb_index = bb;
    return PushFoldConfig{10, 0, context};
  };
  struct Case {
    PushFoldConfig config;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases{
      {{10, 0, std::nullopt}, ""},
      {{0, 0, std::nullopt}, "eff_stack_bb must be positive"},
      {{-3, 0, std::nullopt}, "eff_stack_bb must be positive"},
      {{2, -5, std::nullopt}, ""},  // a negative ante is solved as given
      {with_seats({100, 200, 300}, 0, 1), ""},
      {with_seats({100, 200, 300}, 3, 1), "icm.sb_index 3 out of range (stacks.len() = 3)"},
      {with_seats({100, 200, 300}, 0, 3), "icm.bb_index 3 out of range (stacks.len() = 3)"},
      {with_seats({100, 200, 300}, 2, 2), "icm.sb_index and icm.bb_index must differ"},
      {with_seats({}, 0, 1), "icm.sb_index 0 out of range (stacks.len() = 0)"},
  };
  for (const auto& c : cases) {
    const Status checked = check_push_fold_config(c.config);
    EXPECT_EQ(checked.ok() ? "" : checked.error().message, c.error);
  }
}

TEST(PushFold, StacksTheIcmEngineRefusesAnswerItsText) {
  // 1e30 big blinds of chips saturate both seats at the 64-bit maximum, and
  // the table's total no longer fits a chip count.
  const NashIcmContext icm{{100, 200, 300}, {60, 40}, 0, 1, 1e30};
  const auto outcomes = push_fold_outcomes(PushFoldConfig{10, 0, icm});
  ASSERT_FALSE(outcomes.ok());
  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  const std::vector<std::uint64_t> saturated{most, most, 300};
  // The error text is the ICM engine's own for the saturated stacks, where seat 2 keeps its 300
  // chips.
  EXPECT_EQ(outcomes.error().message,
            icm::check_icm_input(saturated, icm.payouts).error().message);
}

}  // namespace
}  // namespace veltraxin::nash
