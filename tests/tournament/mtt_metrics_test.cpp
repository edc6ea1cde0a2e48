/*
 * Checks compute_mtt_metrics, which turns blinds, antes, stacks and what is known of the field
 * into orbit cost, M, effective M, Q ratio, SPR and stack depths in big blinds. nine_handed builds
 * a baseline final-table input that each test copies and then changes in one part. The tests also
 * cover which average stack is used and how sure it is, the refusal of a zero big blind or a pot
 * past 64 bits, and sums of huge stacks that must not wrap.
 */
#include "tournament/mtt_metrics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace veltraxin::tournament {
namespace {

// Largest 64-bit chip count, used to push sums and pots to their limits.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Hero 10,000 against 4,000 at blinds 100/200 with nine antes of 25, nine
// players seated with 10,000 each.
MttMetricsInput nine_handed() {
  MttMetricsInput input;
  input.hero_stack = 10000;
  input.villain_stack = 4000;
  input.small_blind = 100;
  input.big_blind = 200;
  input.antes_total = 225;
  input.players_at_table = 9;
  input.players_remaining = 9;
  // With the field confidence Unknown and players_remaining equal to players_at_table, the average
  // comes from table_stacks alone.
  input.avg_stack_confidence = StateConfidence::Unknown;
  input.table_stacks.assign(9, 10000);
  return input;
}

TEST(MttMetrics, FinalTableFiguresFollowFromBlindsAntesAndStacks) {
  // Traced: orbit 100+200+225 = 525; M = 10000/525 = 19.05; effective M = 19.05 × 9/10 = 17.14
  // with nine seated; Q = 10000/10000 = 1. SPR = 4000/525 = 7.62 on the smaller stack, or 4000/300
  // = 13.33 without antes. Depths are 10000/200 = 50 and 4000/200 = 20 big blinds.
  auto metrics = compute_mtt_metrics(nine_handed());
  ASSERT_TRUE(metrics.ok());
  EXPECT_EQ(json::to_text(*metrics),
            R"({"orbit_cost":525,"m_ratio":19.047619047619047,"effective_m":17.142857142857142,)"
            R"("q_ratio":1.0,"q_confidence":"confirmed","avg_stack_used":10000,)"
            R"("starting_pot":525,"spr":7.619047619047619,"spr_no_ante":13.333333333333334,)"
            R"("hero_stack_bb":50.0,"effective_stack_bb":20.0})");
}

TEST(MttMetrics, TheAverageStackComesFromWhatIsKnownOfTheField) {
  struct Case {
    std::string name;
    std::uint32_t players_remaining;
    std::optional<std::uint64_t> avg_stack_outside;
    StateConfidence avg_stack_confidence;
    std::vector<std::uint64_t> table_stacks;
    std::optional<std::uint64_t> avg_stack_used;
    std::optional<double> q_ratio;
    StateConfidence q_confidence;
  };
  const std::vector<std::uint64_t> nine(9, 10000);
  // With 100 left and nine seated, 91 outside players at 20000 plus 90000 at the table give
  // 1,910,000/100 = 19100. Q confidence follows the field's confidence, while an Unknown
  // confidence or an absent outside average gives no average at all.
  const std::vector<Case> cases = {
      {"field inferred", 100, 20000, StateConfidence::Inferred, nine, 19100, 10000.0 / 19100.0,
       StateConfidence::Inferred},
      {"field stale", 100, 20000, StateConfidence::Stale, nine, 19100, 10000.0 / 19100.0,
       StateConfidence::Stale},
      {"field unknown", 100, 20000, StateConfidence::Unknown, nine, std::nullopt, std::nullopt,
       StateConfidence::Unknown},
      {"no outside average", 100, std::nullopt, StateConfidence::Inferred, nine, std::nullopt,
       std::nullopt, StateConfidence::Unknown},
      {"all at this table, no stacks listed",
       9,
       std::nullopt,
       StateConfidence::Unknown,
       {},
       std::nullopt,
       std::nullopt,
       StateConfidence::Unknown},
      {"all at this table, all stacks zero",
       3,
       std::nullopt,
       StateConfidence::Unknown,
       {0, 0, 0},
       std::nullopt,
       std::nullopt,
       StateConfidence::Unknown},
      {"integer average truncates",
       9,
       std::nullopt,
       StateConfidence::Unknown,
       {10000, 10001},
       10000,
       10000.0 / 10000.5,
       StateConfidence::Confirmed},
      {"field of zero stacks",
       100,
       0,
       StateConfidence::Inferred,
       {},
       std::nullopt,
       std::nullopt,
       StateConfidence::Unknown},
  };
  // A field summing to zero yields no average and no Q. When everyone is at this table the
  // confidence is Confirmed, and the reported average truncates (20001/2 = 10000) while Q divides
  // by the exact 10000.5.
  for (const auto& c : cases) {
    MttMetricsInput input = nine_handed();
    input.players_remaining = c.players_remaining;
    input.avg_stack_outside = c.avg_stack_outside;
    input.avg_stack_confidence = c.avg_stack_confidence;
    input.table_stacks = c.table_stacks;
    auto metrics = compute_mtt_metrics(input);
    ASSERT_TRUE(metrics.ok()) << c.name;
    EXPECT_EQ(metrics->avg_stack_used, c.avg_stack_used) << c.name;
    EXPECT_EQ(metrics->q_ratio, c.q_ratio) << c.name;
    EXPECT_EQ(metrics->q_confidence, c.q_confidence) << c.name;
  }
}

TEST(MttMetrics, NoPlayersAtTheTableGiveNoEffectiveM) {
  MttMetricsInput input = nine_handed();
  // With no one seated, M scales down to 0 rather than failing.
  input.players_at_table = 0;
  EXPECT_EQ(compute_mtt_metrics(input)->effective_m, 0.0);
}

TEST(MttMetrics, RefusesAZeroBigBlindAndAPotBeyondSixtyFourBits) {
  MttMetricsInput input = nine_handed();
  input.big_blind = 0;
  EXPECT_EQ(compute_mtt_metrics(input).error().message, "big_blind must be greater than zero");

  input = nine_handed();
  // kMax plus a big blind of 1 cannot be held in 64 bits.
  input.small_blind = kMax;
  input.big_blind = 1;
  input.antes_total = 0;
  EXPECT_EQ(compute_mtt_metrics(input).error().message,
            "blinds and antes exceed a 64-bit chip count");

  // The largest pot that still has a chip count is answered.
  input.small_blind = kMax - 2;
  // (kMax - 2) + 1 + 1 = kMax exactly, the largest orbit that still fits.
  input.antes_total = 1;
  auto metrics = compute_mtt_metrics(input);
  ASSERT_TRUE(metrics.ok());
  EXPECT_EQ(metrics->orbit_cost, kMax);
}

TEST(MttMetrics, StackSumsDoNotWrap) {
  // Three stacks of 2^64 - 1: a 64-bit sum would wrap to a tiny average.
  MttMetricsInput input = nine_handed();
  // Three kMax stacks sum past 64 bits, yet they average to kMax, and with the hero also at kMax,
  // Q = 1.
  input.hero_stack = kMax;
  input.players_at_table = 3;
  input.players_remaining = 3;
  input.table_stacks.assign(3, kMax);
  auto metrics = compute_mtt_metrics(input);
  ASSERT_TRUE(metrics.ok());
  EXPECT_EQ(metrics->avg_stack_used, kMax);
  EXPECT_EQ(metrics->q_ratio, 1.0);

  // Outside players times a huge average.
  input.players_remaining = 1000;
  // 997 outside players at kMax plus three at the table average to kMax again.
  input.avg_stack_outside = kMax;
  input.avg_stack_confidence = StateConfidence::Inferred;
  metrics = compute_mtt_metrics(input);
  ASSERT_TRUE(metrics.ok());
  EXPECT_EQ(metrics->avg_stack_used, kMax);
  EXPECT_EQ(metrics->q_ratio, 1.0);

  // More stacks listed than players left: the average has no 64-bit count,
  // the count is held at its largest and the ratio stays true.
  input.players_at_table = 2;
  input.players_remaining = 3;
  // One outside player at 0 plus six kMax stacks gives 6·kMax/3 = 2·kMax. The reported average is
  // held at kMax, while Q divides kMax by the true 2·kMax, giving 0.5.
  input.table_stacks.assign(6, kMax);
  input.avg_stack_outside = 0;
  metrics = compute_mtt_metrics(input);
  ASSERT_TRUE(metrics.ok());
  EXPECT_EQ(metrics->avg_stack_used, kMax);
  EXPECT_DOUBLE_EQ(*metrics->q_ratio, 0.5);
}

}  // namespace
}  // namespace veltraxin::tournament
