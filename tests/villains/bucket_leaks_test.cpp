/*
 * Checks find_bucket_leaks, which compares the share of each hand class observed in one
 * position-and-scenario matrix against a baseline weight map. It reports loose offsuit play,
 * missing premium pairs, tight suited play, or a low-sample note. bucket builds a BTN Open matrix
 * from label counts, and its participation count is the bucket sample weighed against the minimum.
 * The two trailing arguments of each call are the total sample reported alongside and that
 * minimum. findings reduces results to category and severity for comparison.
 */
#include "villains/bucket_leaks.h"

#include <gtest/gtest.h>

namespace veltraxin::villains {
namespace {

VillainMatrix bucket(std::vector<std::pair<std::string, std::uint32_t>> counts,
                     std::uint32_t participation = 50) {
  VillainMatrix m = empty_matrix("BTN", PreflopScenario::Open);
  // Participation defaults to 50, well above the minimum of 10 the tests pass, so the sample note
  // stays out unless a test lowers it.
  m.scenario_participation_count = participation;
  for (const auto& [label, count] : counts) {
    // The optional cell is dereferenced unchecked, so every label given must name a matrix cell.
    auto cell = matrix_cell_of(label);
    m.cells[cell->first][cell->second].observed_count = count;
    // The matrix total is kept as the sum of cell counts, the denominator for observed shares.
    m.observed_count += count;
  }
  return m;
}

std::vector<std::pair<LeakCategory, LeakSeverity>> findings(const std::vector<BucketLeak>& leaks) {
  std::vector<std::pair<LeakCategory, LeakSeverity>> out;
  for (const auto& l : leaks) out.emplace_back(l.category, l.severity);
  return out;
}

TEST(BucketLeaks, SevenTwoOffsuitShownWhereAcesWereExpected) {
  // 72o is all 12 observed hands, a share of 1.0 against a baseline holding only AA, so the
  // deviation of 1.0 clears the 0.05 Major mark. AA, with full weight and never seen, is one
  // missing premium pair and so Minor.
  const auto leaks = find_bucket_leaks(bucket({{"72o", 12}}), {{"AA", 1.0}}, 400, 10);
  ASSERT_EQ(findings(leaks), (std::vector<std::pair<LeakCategory, LeakSeverity>>{
                                 {LeakCategory::OverLooseOffsuit, LeakSeverity::Major},
                                 {LeakCategory::OverTightPremiumPairs, LeakSeverity::Minor}}));
  EXPECT_EQ(json::to_text(leaks[0]),
            R"({"category":"OverLooseOffsuit","severity":"Major","position":"BTN",)"
            R"("scenario":"Open","bucket_sample":50,"total_sample":400,)"
            R"("metrics":{"deviation_pp":1.0,"threshold_major_pp":0.05},)"
            R"("contributing_combos":["72o"],"baseline_source":"library_prior"})");
  EXPECT_EQ(leaks[1].metrics, (std::map<std::string, double>{{"missing_count", 1.0},
                                                             {"prior_weight", 1.0}}));
  EXPECT_EQ(leaks[1].contributing_combos, std::vector<std::string>{"AA"});
}

TEST(BucketLeaks, TooSmallABucketGivesOnlyTheLowSampleNote) {
  // A participation of 9 is below the minimum of 10, so only the Info note comes back; at exactly
  // 10 the bucket is graded.
  const auto leaks = find_bucket_leaks(bucket({{"72o", 9}}, 9), {{"AA", 1.0}}, 100, 10);
  ASSERT_EQ(leaks.size(), 1u);
  EXPECT_EQ(json::to_text(leaks[0]),
            R"({"category":"LowSample","severity":"Info","position":"BTN","scenario":"Open",)"
            R"("bucket_sample":9,"total_sample":100,"metrics":{"current_sample":9.0,)"
            R"("min_sample":10.0},"contributing_combos":[],"baseline_source":"library_prior"})");
  EXPECT_EQ(find_bucket_leaks(bucket({{"72o", 9}}, 10), {{"AA", 1.0}}, 100, 10)[0].category,
            LeakCategory::OverLooseOffsuit);
}

TEST(BucketLeaks, NothingObservedOrNoBaselineFindsNothing) {
  // An empty matrix or an empty baseline produces no findings at all.
  EXPECT_TRUE(find_bucket_leaks(bucket({}), {{"AA", 1.0}}, 100, 10).empty());
  EXPECT_TRUE(find_bucket_leaks(bucket({{"72o", 20}, {"T9s", 3}}), {}, 100, 10).empty());
}

TEST(BucketLeaks, GradeBoundaries) {
  // One offsuit cell holding the whole deviation; the rest of the hands are
  // aces, which the baseline plays alone (so every other prior is 0).
  struct Case {
    std::uint32_t offsuit;
    std::uint32_t total;
    std::optional<LeakSeverity> expected;
  };
  // The offsuit share offsuit/total is graded with inclusive edges: 0.05 is Major, 0.02 Minor and
  // 0.01 Suggestion, and anything less gives no offsuit finding.
  const std::vector<Case> cases{
      {5, 100, LeakSeverity::Major},         // exactly 0.05
      {499, 10000, LeakSeverity::Minor},     // 0.0499
      {2, 100, LeakSeverity::Minor},         // exactly 0.02
      {1, 100, LeakSeverity::Suggestion},    // exactly 0.01
      {99, 10000, std::nullopt},             // 0.0099
  };
  for (const Case& c : cases) {
    // AA fills the rest of the matrix, so the matrix total equals c.total.
    const auto leaks =
        find_bucket_leaks(bucket({{"K2o", c.offsuit}, {"AA", c.total - c.offsuit}}), {{"AA", 1.0}},
                          c.total, 10);
    std::optional<LeakSeverity> got;
    for (const auto& l : leaks) {
      if (l.category == LeakCategory::OverLooseOffsuit) got = l.severity;
    }
    EXPECT_EQ(got, c.expected) << c.offsuit << "/" << c.total;
  }
}

TEST(BucketLeaks, PremiumPairsNeedAFullBaselineWeightAndAlmostNoShowings) {
  auto pairs_finding = [](std::map<std::string, double> baseline,
                          std::vector<std::pair<std::string, std::uint32_t>> counts) {
    for (const auto& l : find_bucket_leaks(bucket(std::move(counts)), baseline, 100, 10)) {
      if (l.category == LeakCategory::OverTightPremiumPairs) return std::optional(l);
    }
    return std::optional<BucketLeak>();
  };
  // With AA weighted 0.9 and only JJ seen, AA counts as missing; at 0.89 the weight is too low for
  // AA to be expected.
  auto at_090 = pairs_finding({{"AA", 0.9}, {"JJ", 1.0}}, {{"JJ", 10}});
  ASSERT_TRUE(at_090);
  EXPECT_EQ(at_090->severity, LeakSeverity::Minor);
  EXPECT_EQ(at_090->metrics.at("prior_weight"), 0.9);
  EXPECT_FALSE(pairs_finding({{"AA", 0.89}, {"JJ", 1.0}}, {{"JJ", 10}}));
  // Two missing is Major; a pair seen once in 100 (share 0.01) is not missing.
  auto two = pairs_finding({{"AA", 1.0}, {"KK", 1.0}, {"QQ", 1.0}}, {{"JJ", 99}, {"KK", 1}});
  ASSERT_TRUE(two);
  EXPECT_EQ(two->severity, LeakSeverity::Major);
  EXPECT_EQ(two->contributing_combos, (std::vector<std::string>{"AA", "QQ"}));
  // missing_count counts the expected pairs not seen: AA and QQ here.
  EXPECT_EQ(two->metrics.at("missing_count"), 2.0);
}

TEST(BucketLeaks, ContributorsAreTheThreeLargestDeviationsInMatrixOrderOnTies) {
  std::vector<std::pair<std::string, std::uint32_t>> counts{
      {"K2o", 1}, {"Q2o", 1}, {"AQo", 1}, {"J2o", 1}, {"T2o", 1}, {"AKo", 2}, {"AA", 13}};
  // Of 20 observed hands AKo holds 2, a share of 0.1 against a prior of 0, while each of the five
  // single offsuit hands holds 0.05.
  const auto leaks = find_bucket_leaks(bucket(counts), {{"AA", 1.0}}, 100, 10);
  ASSERT_FALSE(leaks.empty());
  EXPECT_EQ(leaks[0].category, LeakCategory::OverLooseOffsuit);
  // AKo has the largest delta; the five equal ones follow in row-by-row
  // order (AQo in row 2, then K2o, Q2o, ... in row 12), cut at three.
  EXPECT_EQ(leaks[0].contributing_combos, (std::vector<std::string>{"AKo", "AQo", "K2o"}));

  // Tight suited: shortfalls, most negative first.
  const auto suited = find_bucket_leaks(bucket({{"AA", 10}}),
                                        {{"AA", 1.0}, {"AKs", 1.0}, {"T9s", 2.0}, {"54s", 0.5}}, 100, 10);
  // Baseline weights sum to 4.5, and with only AA seen the suited classes fall short by 2/4.5,
  // 1/4.5 and 0.5/4.5, totalling the reported 3.5/4.5. AA itself is seen, so no pair is missing
  // and no other finding appears.
  ASSERT_EQ(suited.size(), 1u);
  EXPECT_EQ(suited[0].category, LeakCategory::OverTightSuited);
  EXPECT_EQ(suited[0].contributing_combos, (std::vector<std::string>{"T9s", "AKs", "54s"}));
  EXPECT_EQ(suited[0].metrics.size(), 1u);
  EXPECT_DOUBLE_EQ(suited[0].metrics.at("deviation_pp"), 3.5 / 4.5);
}

}  // namespace
}  // namespace veltraxin::villains
