/*
 * Checks how tournament state is inferred from imported hands relative to a reference instant, and
 * how hands dated after that instant are dropped. hand_at builds each hand at an offset before
 * kReference with a chosen table and stacks, so every date is fixed and no test depends on the
 * clock. The tests show the hero's table taken from the latest hand and the player count read from
 * that hand. They also show an average of other players' latest stacks seen at other tables, with
 * a confidence that depends on how many there are, and bounties gathered per name.
 */
#include "tournament/inference.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace veltraxin::tournament {
namespace {

using hand_history::ImportedHand;
using std::chrono::minutes;

// Fixed reference instant; every hand date is derived from it, so no test reads the clock.
const Timestamp kReference = Timestamp(std::chrono::seconds(1'700'000'000));

// One seated player and his stack; hand_at copies each entry into both the players list and the
// stacks list.
struct Seen {
  std::string player;
  double stack;
};

// A hand `ago` before the reference at `table`, its players and their stacks.
ImportedHand hand_at(minutes ago, std::optional<std::string> table, std::vector<Seen> seen) {
  ImportedHand hand;
  // A negative `ago` dates the hand after the reference, which the retain test relies on.
  hand.date = kReference - ago;
  hand.table_name = std::move(table);
  for (const Seen& s : seen) {
    // Only the name is set; the first field of the player entry stays empty.
    hand.players.push_back({std::nullopt, s.player});
    hand.stacks.push_back({s.player, s.stack});
  }
  return hand;
}

TEST(TournamentInference, NothingInTheLastHalfHourGivesTheUnknownDefault) {
  // The default state is the answer when no hand counts: both figures null, both confidences
  // unknown and no bounties, as the JSON below spells out.
  const InferredTournamentState unknown;
  EXPECT_EQ(infer_tournament_state_from_hands({}, "Hero", kReference), unknown);
  // 31 minutes back is just outside the half-hour window, so even a hand with two stacked players
  // yields the default.
  std::vector<ImportedHand> old = {hand_at(minutes(31), "T2", {{"A", 100}, {"B", 200}})};
  EXPECT_EQ(infer_tournament_state_from_hands(old, "Hero", kReference), unknown);
  EXPECT_EQ(json::to_text(unknown),
            R"({"players_remaining":null,"players_remaining_confidence":"unknown",)"
            R"("avg_stack_outside_table":null,"avg_stack_confidence":"unknown",)"
            R"("bounties_observed":[]})");
}

TEST(TournamentInference, HandsAfterTheReferenceAreDroppedInOrder) {
  // Dated one minute after, exactly at, and five minutes before the reference.
  std::vector<ImportedHand> hands = {hand_at(minutes(-1), "later", {}),
                                     hand_at(minutes(0), "now", {}),
                                     hand_at(minutes(5), "before", {})};
  // A hand dated exactly at the reference is kept, and the survivors keep their relative order.
  retain_hands_up_to(hands, kReference);
  ASSERT_EQ(hands.size(), 2u);
  EXPECT_EQ(hands[0].table_name, "now");
  EXPECT_EQ(hands[1].table_name, "before");
}

TEST(TournamentInference, OutsideAverageIsStaleBelowFiveOpponentsAndInferredFromFive) {
  // Hero's table T1 (latest hand); opponents seen elsewhere, earlier.
  auto hands_with_outside = [](int outside) {
    std::vector<Seen> elsewhere;
    for (int i = 0; i < outside; ++i)
      elsewhere.push_back({"P" + std::to_string(i), 1000.0 * (i + 1)});
    elsewhere.push_back({"Hero", 99999});  // the hero seen at an older table never counts
    return std::vector<ImportedHand>{
        hand_at(minutes(1), "T1", {{"Hero", 5000}, {"Seat", 7000}, {"Other", 3000}}),
        hand_at(minutes(20), "T2", elsewhere)};
  };
  struct Case {
    int outside;
    std::optional<std::uint64_t> average;
    StateConfidence confidence;
  };
  // Outside stacks are 1000, 2000, ... so one player averages 1000, four average
  // (1000+2000+3000+4000)/4 = 2500 and five average 15000/5 = 3000. Fewer than five opponents
  // marks the average Stale, five marks it Inferred, and none leaves it absent and Unknown.
  const std::vector<Case> cases = {
      {0, std::nullopt, StateConfidence::Unknown},
      {1, 1000, StateConfidence::Stale},
      {4, 2500, StateConfidence::Stale},
      {5, 3000, StateConfidence::Inferred},
  };
  for (const auto& c : cases) {
    auto state =
        infer_tournament_state_from_hands(hands_with_outside(c.outside), "Hero", kReference);
    // The count is the three seated in the hero's latest hand at T1, whatever the number of
    // outside players.
    EXPECT_EQ(state.players_remaining, 3u) << c.outside;
    EXPECT_EQ(state.players_remaining_confidence, StateConfidence::Inferred);
    EXPECT_EQ(state.avg_stack_outside_table, c.average) << c.outside;
    EXPECT_EQ(state.avg_stack_confidence, c.confidence) << c.outside;
  }
}

TEST(TournamentInference, EachPlayersLatestStackCountsAndTablesCompareAsOptionalTexts) {
  std::vector<ImportedHand> hands = {
      hand_at(minutes(2), std::nullopt, {{"Hero", 100}}),
      // Seen at the hero's (unnamed) table most recently: not outside.
      hand_at(minutes(3), std::nullopt, {{"Moved", 500}}),
      hand_at(minutes(10), "T2", {{"Moved", 9000}, {"Away", 4001}}),
      hand_at(minutes(12), "T3", {{"Away", 1}}),
  };
  // Moved's latest sighting, at 3 minutes at an unnamed table, matches the hero's unnamed table,
  // so his 9000 at T2 is ignored. Away's latest stack is 4001 at T2, not the older 1 at T3. That
  // leaves one outside player, and so a Stale average.
  auto state = infer_tournament_state_from_hands(hands, "Hero", kReference);
  EXPECT_EQ(state.avg_stack_outside_table, 4001u);
  EXPECT_EQ(state.avg_stack_confidence, StateConfidence::Stale);
}

TEST(TournamentInference, AmongEquallyDatedHandsTheFirstListedWins) {
  // The T1 and T2 hands share the newest date, so listing order alone makes T1, with Hero and A,
  // the hero's table.
  std::vector<ImportedHand> hands = {
      hand_at(minutes(5), "T1", {{"Hero", 1}, {"A", 1}}),
      hand_at(minutes(5), "T2", {{"Hero", 1}, {"B", 1}, {"C", 1}}),
      hand_at(minutes(9), "T3", {{"V", 111}}),
      hand_at(minutes(9), "T3", {{"V", 222}}),
  };
  hands[2].bounties = {{"V", 5.5}};
  hands[3].bounties = {{"V", 9.5}};
  auto state = infer_tournament_state_from_hands(hands, "Hero", kReference);
  EXPECT_EQ(state.players_remaining, 2u);  // the T1 hand is the latest
  // B and C at T2, and V's stack from the first listed of the two T3 hands.
  EXPECT_EQ(state.avg_stack_outside_table, (111u + 1u + 1u) / 3u);
  // Swapping the two T3 amounts moves the average from 113/3 = 37 to 224/3 = 74, so list position,
  // not the larger value, picks V's stack.
  hands[2].stacks[0].amount = 222;
  hands[3].stacks[0].amount = 111;
  EXPECT_EQ(infer_tournament_state_from_hands(hands, "Hero", kReference).avg_stack_outside_table,
            (222u + 1u + 1u) / 3u);
  // The bounty also comes from the first listed T3 hand: 5.5, not 9.5.
  ASSERT_EQ(state.bounties_observed.size(), 1u);
  EXPECT_EQ(state.bounties_observed[0].amount, 5.5);
}

TEST(TournamentInference, BountiesComeSortedByNameWithTheirLatestAmount) {
  // All three hands are at T1 and have no players, yet their bounties are still collected.
  std::vector<ImportedHand> hands = {hand_at(minutes(1), "T1", {}), hand_at(minutes(2), "T1", {}),
                                     hand_at(minutes(3), "T1", {})};
  hands[0].bounties = {{"zed", 2.0}, {"Bob", 7.0}};
  hands[1].bounties = {{"alice", 1.5}, {"zed", 1.0}};
  hands[2].bounties = {{"Bob", 3.0}};
  // The newest amounts are Bob 7.0 (not 3.0), zed 2.0 (not 1.0) and alice 1.5. Names sort by byte
  // order, so capital "Bob" precedes "alice".
  auto state = infer_tournament_state_from_hands(hands, "Hero", kReference);
  EXPECT_EQ(json::to_text(state.bounties_observed),
            R"([{"player_name":"Bob","amount":7.0},{"player_name":"alice","amount":1.5},)"
            R"({"player_name":"zed","amount":2.0}])");
}

TEST(TournamentInference, StackAmountsBecomeWholeNonNegativeChips) {
  struct Case {
    double amount;
    std::optional<std::uint64_t> average;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Amounts round to the nearest chip, so 1500.5 goes up to 1501 and 1500.4 down to 1500.
  // Negatives, infinities and NaN become 0, and 1e30 is held at the largest signed 64-bit value.
  const std::vector<Case> cases = {
      {1500.5, 1501},
      {1500.4, 1500},
      {-20, 0},
      {inf, 0},
      {-inf, 0},
      {std::nan(""), 0},
      {1e30, std::uint64_t{std::numeric_limits<std::int64_t>::max()}},
  };
  for (const auto& c : cases) {
    // Hero sits alone at T1 one minute ago, and V is the only outside player, so the average is
    // V's converted stack.
    std::vector<ImportedHand> hands = {hand_at(minutes(1), "T1", {{"Hero", 1}}),
                                       hand_at(minutes(2), "T2", {{"V", c.amount}})};
    auto state = infer_tournament_state_from_hands(hands, "Hero", kReference);
    EXPECT_EQ(state.avg_stack_outside_table, c.average) << c.amount;
  }
  // Two stacks at the 64-bit limit average to it instead of wrapping.
  std::vector<ImportedHand> huge = {hand_at(minutes(1), "T1", {{"Hero", 1}}),
                                    hand_at(minutes(2), "T2", {{"V", 1e30}, {"W", 1e30}})};
  EXPECT_EQ(infer_tournament_state_from_hands(huge, "Hero", kReference).avg_stack_outside_table,
            std::uint64_t{std::numeric_limits<std::int64_t>::max()});
}

TEST(TournamentInference, AReferenceAtTheEarliestInstantKeepsEveryHand) {
  std::vector<ImportedHand> hands = {hand_at(minutes(0), "T1", {{"Hero", 1}})};
  // The hand sits at the earliest representable instant, where a half-hour window would start
  // below what Timestamp can hold. The hand must still count, giving one player at the hero's
  // table.
  hands[0].date = Timestamp::min();
  auto state = infer_tournament_state_from_hands(hands, "Hero", Timestamp::min());
  EXPECT_EQ(state.players_remaining, 1u);
}

}  // namespace
}  // namespace veltraxin::tournament
