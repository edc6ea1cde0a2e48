/*
 * Tests build_spot_from_replay_step, which takes an ImportedHand and a replay step index and
 * prepares a heads-up SpotConfig for the player acting there. Alongside the config it returns the
 * opponent, both positions, the prior action history and summary, and warnings. Amounts enter the
 * spot as integer hundredths through to_hundredths, so a 1.94 stack becomes 194. Refusals come
 * back as error messages, and the tests compare them word for word. The helpers below parse
 * fixtures, build the expected heads-up message and reduce a build to its error text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "hand_history/pokerstars.h"
#include "hand_history/spot_from_step.h"
#include "support/cash_session.h"
#include "support/pokerstars_hands.h"
#include "support/replay_hands.h"

namespace veltraxin::hand_history {
namespace {

using testing::act;
using testing::add_street;
using testing::replay_hand;

const std::string kHeadsUpLimit =
    "Veltraxin hand-to-spot is currently limited to heads-up decision nodes; found {} active "
    "players (derived from action history)";

// Replaces the first "{}" in the template with the player count.
std::string heads_up_limit(int count) {
  std::string text = kHeadsUpLimit;
  return text.replace(text.find("{}"), 2, std::to_string(count));
}

// Throws on a parse failure, so a broken fixture fails the test at once instead of yielding an
// empty hand.
ImportedHand parsed(std::string_view text) {
  auto hand = parse_pokerstars_hand(text);
  if (!hand.ok()) throw std::runtime_error(hand.error().message);
  return *hand;
}

// Returns "no error" on success, so comparing against an expected message still fails with
// readable output.
std::string spot_error(const ImportedHand& hand, std::uint64_t step) {
  auto spot = build_spot_from_replay_step(hand, step);
  return spot.ok() ? "no error" : spot.error().message;
}

TEST(SpotFromStep, flop_bet_of_the_pokerstars_hand) {
  ImportedHand hand = parsed(testing::kHandH1);
  // Step 5 is Hero's flop bet. The spot describes the moment before that bet.
  auto prepared = build_spot_from_replay_step(hand, 5);
  ASSERT_TRUE(prepared.ok()) << prepared.error().message;
  EXPECT_EQ(prepared->imported_hand_id, hand.id);
  EXPECT_EQ(prepared->step_index, 5u);
  EXPECT_EQ(prepared->acting_player_name, "Hero");
  EXPECT_EQ(prepared->acting_player_position, "BTN");
  EXPECT_EQ(prepared->opponent_player_name, "Villain");
  EXPECT_EQ(prepared->opponent_player_position, "BB");

  const domain::SpotConfig& spot = prepared->spot;
  // The effective stack of 194 is Hero's 1.94 before the bet (1.88 after it). The pot of 12 is
  // 0.12 before the bet (0.18 after it).
  EXPECT_EQ(spot.stack_effective, 194u);
  EXPECT_EQ(spot.pot_initial, 12u);
  EXPECT_EQ(spot.small_blind, 1u);
  EXPECT_EQ(spot.big_blind, 2u);
  EXPECT_EQ(spot.ante, 0u);
  EXPECT_EQ(spot.first_to_act, domain::PlayerSide::OOP);
  EXPECT_EQ(spot.position1, domain::PlayerSide::OOP);
  EXPECT_EQ(spot.position2, domain::PlayerSide::IP);
  EXPECT_EQ(spot.board.street, domain::Street::Flop);
  EXPECT_EQ(spot.board.cards.size(), 3u);
  // The summary lists only the actions before step 5, and writes the raise with its "to" amount.
  EXPECT_EQ(spot.prior_action_summary, "Hero raise to 0.06, Villain call 0.04, Villain check");
  EXPECT_EQ(prepared->action_history.size(), 3u);
  ASSERT_EQ(prepared->warnings.size(), 4u);
  EXPECT_EQ(prepared->warnings[1], "Imported positions at this node: Hero is BTN, Villain is BB.");
}

TEST(SpotFromStep, refusals_of_the_pokerstars_hand) {
  ImportedHand hand = parsed(testing::kHandH1);
  // Step 12 is the hero's fold, which counts as one active player and hits the heads-up limit.
  // There are only 13 steps (0 to 12), so step 13 does not exist.
  EXPECT_EQ(spot_error(hand, 12), heads_up_limit(1));  // the hero's own fold
  EXPECT_EQ(spot_error(hand, 13), "Replay step 13 does not exist");

  auto from_start = build_spot_from_replay_step(hand, 0);
  auto from_action = build_spot_from_replay_step(hand, 1);
  ASSERT_TRUE(from_start.ok() && from_action.ok());
  // A street-opening step resolves to that street's first action, so steps 0 and 1 give the same
  // spot. Only the step index and the summary text differ.
  EXPECT_EQ(from_start->spot, from_action->spot);
  EXPECT_EQ(from_start->acting_player_name, "Hero");
  EXPECT_EQ(from_start->step_index, 0u);
  EXPECT_EQ(from_action->step_index, 1u);
  EXPECT_EQ(from_start->spot.prior_action_summary, "Imported hand decision node");
  EXPECT_EQ(from_start->warnings.size(), 5u);  // preflop adds the run-out advice
}

TEST(SpotFromStep, a_bet_the_actor_faces_is_named_in_the_warnings) {
  ImportedHand hand = parsed(testing::kCallCheckCall);
  auto call = build_spot_from_replay_step(hand, 5);  // the hero's flop call
  ASSERT_TRUE(call.ok()) << call.error().message;
  // The villain's 3.00 bet is already in pot_initial, which is why the warning says the spot
  // starts with it in the pot.
  EXPECT_EQ(call->spot.pot_initial, 900u);
  EXPECT_EQ(call->spot.first_to_act, domain::PlayerSide::OOP);
  ASSERT_EQ(call->warnings.size(), 5u);
  EXPECT_EQ(call->warnings[4], "The hero faces a bet of 3.00; this spot starts with it in the pot");
  auto bet = build_spot_from_replay_step(hand, 4);  // the villain's bet faces nothing
  ASSERT_TRUE(bet.ok());
  // The fifth warning appears only when the actor faces a bet.
  EXPECT_EQ(bet->warnings.size(), 4u);
}

// The opponent folding to the river bet must not turn the bet into a
// one-player moment.
TEST(SpotFromStep, fold_after_the_decision_keeps_the_pot_heads_up) {
  ImportedHand hand = parsed(testing::kHandH2);
  auto prepared = build_spot_from_replay_step(hand, 12);
  ASSERT_TRUE(prepared.ok()) << prepared.error().message;
  EXPECT_EQ(prepared->acting_player_name, "Hero");
  EXPECT_EQ(prepared->acting_player_position, "BTN");
  EXPECT_EQ(prepared->opponent_player_name, "Villain");
  EXPECT_EQ(prepared->opponent_player_position, "BB");
  // Step 12 is Hero's river bet. The villain's later fold is ignored when counting players at this
  // node.
  EXPECT_EQ(prepared->spot.stack_effective, 188u);
  EXPECT_EQ(prepared->spot.pot_initial, 24u);
  EXPECT_EQ(prepared->spot.board.street, domain::Street::River);
  EXPECT_EQ(prepared->spot.board.cards.size(), 5u);
  EXPECT_EQ(prepared->spot.prior_action_summary,
            "Hero raise to 0.06, Villain call 0.04, Villain check, Hero bet 0.06, Villain call "
            "0.06, Villain check, Hero check, Villain check");
}

TEST(SpotFromStep, three_handed_streets) {
  // Cat folds later on the flop: the flop decisions before it are heads-up.
  auto late_fold = replay_hand({{"Hero", 100}, {"Bo", 100}, {"Cat", 100}});
  add_street(late_fold, ActionStreet::Preflop,
             {act("Hero", "call", 1.0), act("Bo", "call", 1.0), act("Cat", "check")});
  add_street(late_fold, ActionStreet::Flop,
             {act("Hero", "bet", 2.0), act("Bo", "call", 2.0), act("Cat", "fold")});
  // Step 5 is Hero's flop bet. Cat folds later on the same street, which leaves Bo as the
  // opponent.
  auto accepted = build_spot_from_replay_step(late_fold, 5);
  ASSERT_TRUE(accepted.ok()) << accepted.error().message;
  EXPECT_EQ(accepted->opponent_player_name, "Bo");

  // Hero's flop fold with two others left is no decision of the two.
  auto hero_folds = replay_hand({{"Hero", 100}, {"Bo", 100}, {"Cat", 100}});
  add_street(hero_folds, ActionStreet::Preflop,
             {act("Hero", "call", 1.0), act("Bo", "call", 1.0), act("Cat", "check")});
  add_street(hero_folds, ActionStreet::Flop, {act("Bo", "bet", 2.0), act("Hero", "fold")});
  // Step 6 is Hero's own flop fold, and it is refused with this message.
  EXPECT_EQ(spot_error(hero_folds, 6), "Acting player not found in replay state");

  // Three players see the flop to its end.
  auto three_way = replay_hand({{"Hero", 100}, {"Bo", 100}, {"Cat", 100}});
  add_street(three_way, ActionStreet::Preflop,
             {act("Hero", "call", 1.0), act("Bo", "call", 1.0), act("Cat", "check")});
  add_street(three_way, ActionStreet::Flop,
             {act("Hero", "bet", 2.0), act("Bo", "call", 2.0), act("Cat", "call", 2.0)});
  // All three players call through the flop, so step 5 has three active players.
  EXPECT_EQ(spot_error(three_way, 5), heads_up_limit(3));
  // A fold after the decision still removes its player while two others stay in.
  add_street(three_way, ActionStreet::Turn,
             {act("Hero", "bet", 4.0), act("Cat", "fold"), act("Bo", "fold")});
  // Step 9 is Hero's turn bet. Cat's fold after it leaves Hero and Bo, and Bo remains the opponent
  // even though Bo also folds later.
  auto turn = build_spot_from_replay_step(three_way, 9);
  ASSERT_TRUE(turn.ok()) << turn.error().message;
  EXPECT_EQ(turn->opponent_player_name, "Bo");
}

TEST(SpotFromStep, refusals_of_built_hands) {
  auto locked = replay_hand({{"Hero", 100}, {"Villain", 10}});
  add_street(locked, ActionStreet::Preflop,
             {act("Villain", "all_in", 10.0), act("Hero", "call", 10.0)});
  add_street(locked, ActionStreet::Flop, {act("Hero", "check")});
  // Step 4 is Hero's flop check after Villain went all-in preflop. A node where one player is
  // already all-in is refused.
  EXPECT_EQ(spot_error(locked, 4),
            "This decision node is a locked all-in run-out — one player is already all-in, so "
            "there is no postflop strategy to solve. Use the ICM Push/Fold analysis for preflop "
            "jam/call decisions, or pick a street where both players still have chips behind.");

  auto empty_summary = replay_hand({{"Hero", 100}, {"Villain", 100}});
  add_street(empty_summary, ActionStreet::Preflop, {act("Hero", "call", 1.0)});
  add_street(empty_summary, ActionStreet::Summary, {});
  // Step 2 opens an empty Summary street, so no action follows it to build a spot from.
  EXPECT_EQ(spot_error(empty_summary, 2), "No future action found after the selected replay step");

  auto bad_board = replay_hand({{"Hero", 100}, {"Villain", 100}});
  bad_board.board = {"2c", "7H", "Ts"};
  add_street(bad_board, ActionStreet::Preflop, {act("Hero", "call", 1.0)});
  add_street(bad_board, ActionStreet::Flop, {act("Villain", "check")});
  // Board cards are validated when the spot is built, and the uppercase suit in "7H" is rejected.
  // Step 2 is the flop opening.
  EXPECT_EQ(spot_error(bad_board, 2), "Invalid board card '7H'");

  // A "posts" word with its colon names no seat; only exact names count.
  auto posters_only = replay_hand({{"Hero", 100}, {"Villain", 100}, {"Cat", 100}});
  posters_only.raw_text = "Cat: posts small blind 0.5\nVillain posts big blind 1";
  add_street(posters_only, ActionStreet::Preflop, {act("Hero", "raise", 3.0, 3.0)});
  auto posted = build_spot_from_replay_step(posters_only, 1);
  ASSERT_TRUE(posted.ok()) << posted.error().message;
  // Hero's raise is step 1. Villain, a poster with no colon, is named the opponent, but positions
  // still come out incomplete.
  EXPECT_EQ(posted->opponent_player_name, "Villain");
  EXPECT_EQ(posted->warnings[1],
            "Imported table positions were not fully available for this node.");
  // Nor does a player who only says the word.
  auto chatted = posters_only;
  // A chat line containing "posts" must not change which player is the opponent.
  chatted.raw_text += "\nCat said, \"who posts next?\"";
  auto said = build_spot_from_replay_step(chatted, 1);
  ASSERT_TRUE(said.ok()) << said.error().message;
  EXPECT_EQ(said->opponent_player_name, "Villain");
}

TEST(SpotFromStep, amounts_in_hundredths_saturate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
  // Results never fall below 1: zero, negatives, NaN and negative infinity all give 1. Rounding
  // goes half up, so 0.125 gives 13 and 12.3456 gives 1235. Positive infinity and 1e300 saturate
  // at the largest uint64, while 1e17 gives 1e19, which still fits below that maximum.
  const std::vector<std::pair<double, std::uint64_t>> cases{
      {0.0, 1},
      {-5.0, 1},
      {0.004, 1},
      {0.005, 1},
      {0.01, 1},
      {12.3456, 1235},
      {0.125, 13},
      {1.94, 194},
      {nan, 1},
      {-inf, 1},
      {inf, largest},
      {1e300, largest},
      {1e17, 10000000000000000000u},
  };
  for (const auto& [amount, expected] : cases) {
    EXPECT_EQ(to_hundredths(amount), expected) << amount;
  }

  auto huge = replay_hand({{"Hero", 1e300}, {"Villain", 1e300}});
  huge.blinds = {0.005, 0.01, std::nullopt};
  add_street(huge, ActionStreet::Preflop, {act("Hero", "call", 0.0), act("Villain", "check")});
  auto spot = build_spot_from_replay_step(huge, 0);
  ASSERT_TRUE(spot.ok()) << spot.error().message;
  // Stacks of 1e300 saturate the effective stack. Blinds of 0.005 and 0.01 both become 1, because
  // 0.005 is raised to the floor of 1.
  EXPECT_EQ(spot->spot.stack_effective, largest);
  EXPECT_EQ(spot->spot.small_blind, 1u);
  EXPECT_EQ(spot->spot.big_blind, 1u);
}

TEST(SpotFromStep, summary_writes_two_decimals) {
  auto hand = replay_hand({{"Hero", 100}, {"Villain", 100}});
  add_street(hand, ActionStreet::Preflop,
             {act("Hero", "raise", 2.0, 2.5), act("Villain", "call", 2.0), act("Hero", "check")});
  // Step 3 is Hero's check. The summary covers only the two earlier actions, each written with two
  // decimals.
  auto spot = build_spot_from_replay_step(hand, 3);
  ASSERT_TRUE(spot.ok()) << spot.error().message;
  EXPECT_EQ(spot->spot.prior_action_summary, "Hero raise to 2.50, Villain call 2.00");
}

}  // namespace
}  // namespace veltraxin::hand_history
