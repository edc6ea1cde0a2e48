/*
 * Tests that collect_hero_decision_points turns a hand into an ordered list of hero decisions.
 * Each decision is either a DecisionPoint, carrying its index, action step, street, spot and
 * street line, or a SkippedDecision with a reason. A bad action history fails the whole result.
 * Hands come either from PokerStars text through parse_pokerstars_hand or are built with
 * replay_hand and add_street. outline flattens a result into strings so a whole sequence is
 * compared at once. The last test covers hand_has_hero_all_in_spot and classify_hands.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "hand_history/decision_points.h"
#include "hand_history/pokerstars.h"
#include "support/cash_session.h"
#include "support/pokerstars_hands.h"
#include "support/replay_hands.h"

namespace veltraxin::hand_history {
namespace {

using testing::act;
using testing::add_street;
using testing::replay_hand;

// A fixture that no longer parses throws, so the test fails outright instead of going on with an
// empty hand.
ImportedHand parsed(std::string_view text) {
  auto hand = parse_pokerstars_hand(text);
  if (!hand.ok()) throw std::runtime_error(hand.error().message);
  return *hand;
}

// Each entry as "point {index} @{step} {street}" or "skip @{step} {street}: {reason}".
std::vector<std::string> outline(const ImportedHand& hand) {
  auto decisions = collect_hero_decision_points(hand);
  // A failure becomes a single "error: ..." line, so errors and successes are compared with the
  // same EXPECT_EQ.
  if (!decisions.ok()) return {"error: " + decisions.error().message};
  std::vector<std::string> lines;
  for (const HeroDecision& decision : *decisions) {
    // Points print their decision_index, which counts points only: in third_folds the skipped flop
    // leaves the turn point at index 0. Skips print their step and street.
    if (const auto* point = std::get_if<DecisionPoint>(&decision)) {
      lines.push_back("point " + std::to_string(point->decision_index) + " @" +
                      std::to_string(point->step_index) + " " +
                      std::string(action_street_name(point->street)));
    } else {
      const auto& skipped = std::get<SkippedDecision>(decision);
      lines.push_back("skip @" + std::to_string(skipped.step_index) + " " +
                      std::string(action_street_name(skipped.street)) + ": " + skipped.reason);
    }
  }
  return lines;
}

// Rebuilds the exact skip reason for a node with more than two players still active; count is that
// number of players.
std::string heads_up_limit(int count) {
  return "Veltraxin hand-to-spot is currently limited to heads-up decision nodes; found " +
         std::to_string(count) + " active players (derived from action history)";
}

// Both fixtures give a point on each postflop street, at steps 5, 9 and 12.
TEST(HeroDecisions, pokerstars_hands) {
  // The river fold faces a bet: a decision point like a call.
  EXPECT_EQ(outline(parsed(testing::kHandH1)),
            (std::vector<std::string>{"point 0 @5 Flop", "point 1 @9 Turn", "point 2 @12 River"}));
  EXPECT_EQ(outline(parsed(testing::kHandH2)),
            (std::vector<std::string>{"point 0 @5 Flop", "point 1 @9 Turn", "point 2 @12 River"}));

  ImportedHand h1 = parsed(testing::kHandH1);
  auto decisions = collect_hero_decision_points(h1);
  ASSERT_TRUE(decisions.ok());
  const auto& first = std::get<DecisionPoint>(decisions->front());
  EXPECT_EQ(first.hero_action.action, "bet");
  EXPECT_EQ(first.hero_action.amount, 0.06);
  EXPECT_EQ(first.hero_cards, (std::vector<std::string>{"Ah", "Kd"}));
  EXPECT_EQ(first.hero_position, "BTN");
  EXPECT_EQ(first.villain_position, "BB");
  // stack_effective is an integer count, while stack_bb is in big blinds: here 194 and 97.0.
  EXPECT_EQ(first.spot.stack_effective, 194u);
  EXPECT_DOUBLE_EQ(first.stack_bb, 97.0);
}

TEST(HeroDecisions, built_hands) {
  // A hero who only folds preflop yields no entry at all, neither a point nor a skip.
  auto preflop_only = replay_hand({{"Hero", 100}, {"Villain", 100}});
  preflop_only.raw_text = "Hero: posts small blind 0.5\nVillain: posts big blind 1";
  add_street(preflop_only, ActionStreet::Preflop, {act("Hero", "fold")});
  EXPECT_EQ(outline(preflop_only), std::vector<std::string>{});

  // On the flop three players are active when the hero bets, so that bet is skipped. On the turn
  // Cat folds before the hero bets, so the bet is a heads-up point.
  auto third_folds = replay_hand({{"Hero", 100}, {"Bo", 100}, {"Cat", 100}});
  add_street(third_folds, ActionStreet::Preflop,
             {act("Hero", "call", 1.0), act("Bo", "call", 1.0), act("Cat", "check")});
  add_street(third_folds, ActionStreet::Flop,
             {act("Hero", "bet", 2.0), act("Bo", "call", 2.0), act("Cat", "call", 2.0)});
  add_street(third_folds, ActionStreet::Turn,
             {act("Bo", "check"), act("Cat", "fold"), act("Hero", "bet", 5.0)});
  EXPECT_EQ(outline(third_folds),
            (std::vector<std::string>{"skip @5 Flop: " + heads_up_limit(3), "point 0 @11 Turn"}));

  // An action by a name with no seat fails the whole collection rather than being skipped.
  auto broken = replay_hand({{"Hero", 100}});
  add_street(broken, ActionStreet::Flop, {act("Ghost", "bet", 1.0)});
  EXPECT_EQ(outline(broken), std::vector<std::string>{"error: Unknown player in action: Ghost"});
}

TEST(HeroDecisions, street_lines_lead_to_the_node_the_hero_faced) {
  using domain::Action;
  using domain::ActionKind;
  const Action check{ActionKind::Check, {}, {}};
  for (std::string_view text : {testing::kCallCheckCall, testing::kCallCheckFold}) {
    auto decisions = collect_hero_decision_points(parsed(text));
    ASSERT_TRUE(decisions.ok());
    ASSERT_EQ(decisions->size(), 3u);
    std::vector<StreetLine> lines;
    for (const HeroDecision& decision : *decisions) {
      const auto& point = std::get<DecisionPoint>(decision);
      ASSERT_TRUE(point.street_line.has_value());
      lines.push_back(*point.street_line);
    }
    // Flop: $6 pot and $97 stacks when it began; the villain bet $3 first.
    EXPECT_EQ(lines[0], (StreetLine{600, 9700, false, {Action{ActionKind::Bet, 300, {}}}, 300}));
    // Turn: the $6 pot plus two $3 calls gives 1200, and 9700 less 300 gives 9400. The villain
    // checked first and the hero's decision adds nothing.
    EXPECT_EQ(lines[1], (StreetLine{1200, 9400, false, {check}, 0}));
    // In the call line the hero calls the $6 river bet (600 chips); in the fold line it puts in
    // nothing.
    const std::uint64_t river_chips = text == testing::kCallCheckCall ? 600 : 0;
    EXPECT_EQ(lines[2],
              (StreetLine{1200, 9400, false, {Action{ActionKind::Bet, 600, {}}}, river_chips}));
  }

  // A check-raise: the hero opened the street, and the raise is the chips it
  // put in, not its raise-to total; the bigger stack's bet that covers the
  // smaller one is an all-in.
  auto hand = replay_hand({{"Hero", 50}, {"Villain", 100}});
  add_street(hand, ActionStreet::Preflop, {act("Hero", "call", 1.0), act("Villain", "call", 1.0)});
  add_street(hand, ActionStreet::Flop,
             {act("Hero", "check"), act("Villain", "bet", 2.0), act("Hero", "raise", 4.0, 6.0),
              act("Villain", "raise", 60.0, 66.0), act("Hero", "fold")});
  auto decisions = collect_hero_decision_points(hand);
  ASSERT_TRUE(decisions.ok());
  ASSERT_EQ(decisions->size(), 3u);
  const auto line_of = [&](std::size_t k) { return *std::get<DecisionPoint>((*decisions)[k]).street_line; };
  // Decision 2 is the hero's fold. The hero's raise to $6 after its check is recorded as 600 chips
  // put in. The villain's raise to $66 covers the hero's 49 left, so it reads as an all-in with no
  // amount.
  EXPECT_EQ(line_of(2).before,
            (std::vector<Action>{check, Action{ActionKind::Bet, 200, {}},
                                 Action{ActionKind::Raise, 600, {}}, Action{ActionKind::AllIn, {}, {}}}));
  EXPECT_TRUE(line_of(2).actor_acts_first);
  // 50 less the 1 called preflop leaves 49, which is 4900 in cents.
  EXPECT_EQ(line_of(2).stack_start, 4900u);
  // Decision 1 is the check-raise itself: the hero puts $6, 600 chips, into the pot.
  EXPECT_EQ(line_of(1).decision_chips, 600u);

  // A third player's bet before the hero's turn makes the moment multiway.
  auto three = replay_hand({{"Hero", 100}, {"Bo", 100}, {"Cat", 100}});
  add_street(three, ActionStreet::Preflop,
             {act("Hero", "call", 1.0), act("Bo", "call", 1.0), act("Cat", "check")});
  add_street(three, ActionStreet::Flop,
             {act("Cat", "bet", 2.0), act("Bo", "raise", 6.0, 6.0), act("Hero", "call", 6.0),
              act("Cat", "fold"), act("Bo", "check")});
  // Cat and Bo have both acted before the hero's call with all three active, so the only entry is
  // a skip. The hero never acts again.
  EXPECT_EQ(outline(three), (std::vector<std::string>{"skip @7 Flop: " + heads_up_limit(3)}));
}

// The hero raises its whole 20 stack preflop and the villain folds. The id and game type let
// classify_hands be checked case by case.
ImportedHand hero_shoves(ImportedGameType game_type, std::string id) {
  auto hand = replay_hand({{"Hero", 20}, {"Villain", 40}});
  hand.id = std::move(id);
  hand.game_type = game_type;
  add_street(hand, ActionStreet::Preflop,
             {act("Hero", "raise", 20.0, 20.0), act("Villain", "fold")});
  return hand;
}

TEST(AnalyzableHands, all_in_test_and_classification) {
  // The hero's own shove is an all-in spot.
  EXPECT_TRUE(hand_has_hero_all_in_spot(hero_shoves(ImportedGameType::Cash, "c")));

  auto folded_first = replay_hand({{"Hero", 20}, {"Villain", 40}, {"Cat", 40}});
  add_street(folded_first, ActionStreet::Preflop,
             {act("Hero", "fold"), act("Villain", "all_in", 40.0), act("Cat", "fold")});
  // The hero folds before anyone is all-in, so there is no spot.
  EXPECT_FALSE(hand_has_hero_all_in_spot(folded_first));

  auto faces_jam = replay_hand({{"Hero", 20}, {"Villain", 40}});
  add_street(faces_jam, ActionStreet::Preflop,
             {act("Villain", "all_in", 40.0), act("Hero", "fold")});
  // Facing the villain's all-in counts even though the hero folds.
  EXPECT_TRUE(hand_has_hero_all_in_spot(faces_jam));

  auto unreplayable = hero_shoves(ImportedGameType::Tournament, "broken");
  unreplayable.antes.push_back({"Ghost", 1.0});
  // An ante by a player with no seat makes the hand unreplayable, which reads as false rather than
  // as an error.
  EXPECT_FALSE(hand_has_hero_all_in_spot(unreplayable));

  ImportedHand h1 = parsed(testing::kHandH1);
  const std::vector<ImportedHand> hands{hero_shoves(ImportedGameType::Tournament, "mtt"),
                                        h1,
                                        hero_shoves(ImportedGameType::Cash, "cash"),
                                        hero_shoves(ImportedGameType::SitAndGo, "sng"),
                                        hero_shoves(ImportedGameType::SpinAndGo, "spin"),
                                        unreplayable};
  // The first list holds only the parsed cash hand's id, and the second only the Tournament and
  // SpinAndGo shoves. The Cash and SitAndGo shoves and the unreplayable hand appear in neither.
  EXPECT_EQ(classify_hands(hands), (AnalyzableHands{{h1.id}, {"mtt", "spin"}}));
}

}  // namespace
}  // namespace veltraxin::hand_history
