#include "villains/villain_stats.h"

#include <gtest/gtest.h>

#include "villains/villain_hands.h"

namespace veltraxin::villains {
namespace {

using hand_history::ActionStreet;
using testing::HandSketch;
using testing::line;
using testing::make_hand;

const Timestamp kNow = *persistence::parse_rfc3339("2024-04-01T00:00:00Z");

hand_history::ImportedHand hand_with(std::vector<hand_history::ImportedAction> preflop,
                                     std::optional<std::vector<hand_history::ImportedAction>> flop,
                                     std::vector<hand_history::ImportedAction> turn = {}) {
  HandSketch s;
  s.seats = {{"V", "BB"}, {"A", "BTN"}, {"B", "CO"}};
  s.preflop = std::move(preflop);
  if (flop) s.later_streets.push_back({ActionStreet::Flop, std::move(*flop)});
  if (!turn.empty()) s.later_streets.push_back({ActionStreet::Turn, std::move(turn)});
  return make_hand(s);
}

VillainStats stats_of(const std::vector<hand_history::ImportedHand>& hands) {
  return compute_villain_stats(hands, "V", 7, kNow);
}

TEST(VillainStats, TheFixtureHandGivesTheShrunkRatesOfOneHand) {
  const std::vector<hand_history::ImportedHand> hands{testing::fixture_hand_100()};
  VillainStats s = compute_villain_stats(hands, "Villain", 3, kNow);
  EXPECT_EQ(s.villain_id, 3);
  EXPECT_EQ(s.updated_at, kNow);
  EXPECT_EQ(s.sample_size, 1u);
  EXPECT_DOUBLE_EQ(*s.vpip, 8.5 / 31);
  EXPECT_DOUBLE_EQ(*s.pfr, 6.0 / 31);
  EXPECT_DOUBLE_EQ(*s.three_bet, 1.8 / 31);
  EXPECT_EQ(s.fold_to_3bet, std::nullopt);
  EXPECT_EQ(s.cbet_flop, std::nullopt);
  EXPECT_DOUBLE_EQ(*s.fold_to_cbet, 15.9 / 31);
  EXPECT_DOUBLE_EQ(*s.aggression_factor, 91.0 / 31);
  EXPECT_EQ(s.by_position_json, std::nullopt);
  EXPECT_EQ(s.by_format_json, std::nullopt);
}

TEST(VillainStats, AVillainSeatedNowhereHasNoRates) {
  VillainStats none;
  none.villain_id = 7;
  none.updated_at = kNow;
  EXPECT_EQ(compute_villain_stats({}, "V", 7, kNow), none);
  EXPECT_EQ(compute_villain_stats(std::vector{hand_with(line({{"A", "raise"}}), std::nullopt)},
                                  "Nobody", 7, kNow),
            none);
}

TEST(VillainStats, PreflopOpportunitiesAndOccurrences) {
  // Seated without acting preflop: counts in the sample, lowers VPIP and PFR.
  VillainStats idle = stats_of({hand_with(line({{"A", "raise"}, {"B", "fold"}}), std::nullopt)});
  EXPECT_EQ(idle.sample_size, 1u);
  EXPECT_DOUBLE_EQ(*idle.vpip, 7.5 / 31);
  EXPECT_DOUBLE_EQ(*idle.pfr, 6.0 / 31);
  EXPECT_EQ(idle.three_bet, std::nullopt);

  // Calls first in: VPIP without a 3-bet opportunity.
  VillainStats limp = stats_of({hand_with(line({{"V", "call"}, {"A", "check"}}), std::nullopt)});
  EXPECT_DOUBLE_EQ(*limp.vpip, 8.5 / 31);
  EXPECT_EQ(limp.three_bet, std::nullopt);

  // Facing two raises and re-raising is a made 3-bet.
  VillainStats cold4 =
      stats_of({hand_with(line({{"A", "raise"}, {"B", "raise"}, {"V", "raise"}}), std::nullopt)});
  EXPECT_DOUBLE_EQ(*cold4.three_bet, 2.8 / 31);
  EXPECT_DOUBLE_EQ(*cold4.pfr, 7.0 / 31);

  // Opens, is re-raised and calls; re-raised again later, only the first answer counts.
  VillainStats fold3 = stats_of({hand_with(
      line({{"V", "raise"}, {"A", "raise"}, {"V", "call"}, {"B", "raise"}, {"V", "fold"}}),
      std::nullopt)});
  EXPECT_DOUBLE_EQ(*fold3.fold_to_3bet, 17.4 / 31);
  VillainStats folded = stats_of(
      {hand_with(line({{"V", "raise"}, {"A", "raise"}, {"V", "fold"}}), std::nullopt)});
  EXPECT_DOUBLE_EQ(*folded.fold_to_3bet, 18.4 / 31);
}

TEST(VillainStats, FlopContinuationBetsAndFoldsToThem) {
  const auto raise_first = line({{"V", "raise"}, {"A", "call"}});
  // Raised last preflop, flop entry without actions (all in): an opportunity without a c-bet.
  VillainStats allin = stats_of({hand_with(raise_first, std::vector<hand_history::ImportedAction>{})});
  EXPECT_DOUBLE_EQ(*allin.cbet_flop, 19.5 / 31);
  // No flop entry at all: no opportunity.
  EXPECT_EQ(stats_of({hand_with(raise_first, std::nullopt)}).cbet_flop, std::nullopt);
  // A c-bet; a bet after someone led is none.
  EXPECT_DOUBLE_EQ(*stats_of({hand_with(raise_first, line({{"A", "check"}, {"V", "bet"}}))}).cbet_flop,
                   20.5 / 31);
  EXPECT_DOUBLE_EQ(*stats_of({hand_with(raise_first, line({{"A", "bet"}, {"V", "raise"}}))}).cbet_flop,
                   19.5 / 31);
  // Someone else raised last preflop: no c-bet opportunity for V.
  EXPECT_EQ(stats_of({hand_with(line({{"V", "raise"}, {"A", "raise"}, {"V", "call"}}),
                                line({{"V", "bet"}}))})
                .cbet_flop,
            std::nullopt);

  // A bet from a player who did not raise preflop, and V folds: a fold to a c-bet.
  VillainStats fold = stats_of({hand_with(line({{"A", "raise"}, {"B", "call"}, {"V", "call"}}),
                                          line({{"V", "check"}, {"B", "bet"}, {"V", "fold"}}))});
  EXPECT_DOUBLE_EQ(*fold.fold_to_cbet, 16.9 / 31);
  // V made the first bet himself: no opportunity.
  EXPECT_EQ(stats_of({hand_with(line({{"A", "raise"}, {"V", "call"}}),
                                line({{"V", "bet"}, {"A", "raise"}, {"V", "fold"}}))})
                .fold_to_cbet,
            std::nullopt);
}

TEST(VillainStats, AggressionFactorCountsBetsAndRaisesAgainstCalls) {
  const auto pre = line({{"A", "raise"}, {"V", "call"}});
  VillainStats two_bets = stats_of({hand_with(pre, line({{"V", "bet"}}), line({{"V", "raise"}}))});
  EXPECT_EQ(*two_bets.aggression_factor, 3.0);
  VillainStats mixed = stats_of({hand_with(pre, line({{"V", "bet"}}), line({{"V", "call"}}))});
  EXPECT_DOUBLE_EQ(*mixed.aggression_factor, 91.0 / 31);
  VillainStats passive = stats_of({hand_with(pre, line({{"V", "check"}}))});
  EXPECT_EQ(passive.aggression_factor, std::nullopt);
}

}  // namespace
}  // namespace veltraxin::villains
