/*
 * Tests build_hand_replay, which turns an ImportedHand into numbered ReplayStep snapshots, each
 * with its street, board, pot and per-seat stack, committed, folded and all-in state. It also
 * tests read_blind_posts and write_hand_replay_json. Hands either come from the PokerStars and
 * Winamax parsers fed sample texts, or are assembled directly with replay_hand, add_street and
 * act. Each test builds the replay, asserts that it succeeded, and then checks chosen steps
 * through the seat helper. The step indices used below follow one rule: each street adds one
 * opening step with no action, then one step per action.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hand_history/pokerstars.h"
#include "hand_history/replay.h"
#include "hand_history/winamax.h"
#include "support/pokerstars_hands.h"
#include "support/replay_hands.h"
#include "support/winamax_hands.h"

namespace veltraxin::hand_history {
namespace {

using testing::act;
using testing::add_street;
using testing::replay_hand;

// Matches the exact player name. It throws rather than returning a default, so a missing seat
// fails the test instead of being compared against zeroed fields.
const ReplayPlayerState& seat(const ReplayStep& step, const std::string& name) {
  for (const ReplayPlayerState& s : step.seats) {
    if (s.player_name == name) return s;
  }
  throw std::runtime_error("no seat " + name);
}

TEST(HandReplay, pokerstars_hand_steps_through_every_street) {
  auto hand = parse_pokerstars_hand(testing::kHandH1);
  ASSERT_TRUE(hand.ok()) << hand.error().message;
  auto replay = build_hand_replay(*hand);
  ASSERT_TRUE(replay.ok()) << replay.error().message;

  EXPECT_EQ(replay->hand_id, "100");
  EXPECT_EQ(replay->hero_name, "Hero");
  EXPECT_DOUBLE_EQ(replay->initial_pot, 0.03);
  // The steps hold each street's opening step plus one step per action, and every index must equal
  // its position in the vector.
  ASSERT_EQ(replay->steps.size(), 13u);
  for (std::size_t i = 0; i < replay->steps.size(); ++i) EXPECT_EQ(replay->steps[i].index, i);

  // Step 3 opens the flop, so it carries no action, and both players' committed amounts are back
  // to zero for the new street.
  const ReplayStep& flop = replay->steps[3];
  EXPECT_EQ(flop.street, ActionStreet::Flop);
  EXPECT_EQ(flop.board, (std::vector<std::string>{"2c", "7h", "Ts"}));
  EXPECT_FALSE(flop.action.has_value());
  EXPECT_DOUBLE_EQ(seat(flop, "Hero").committed, 0.0);
  EXPECT_DOUBLE_EQ(seat(flop, "Villain").committed, 0.0);

  // Hero's flop bet moves 0.06 from his stack into the pot: 0.12 becomes 0.18 in the pot, and 1.94
  // becomes 1.88 in Hero's stack.
  EXPECT_DOUBLE_EQ(replay->steps[5].pot, 0.18);
  EXPECT_DOUBLE_EQ(seat(replay->steps[5], "Hero").stack, 1.88);
  EXPECT_DOUBLE_EQ(replay->steps[11].pot, 0.34);
  EXPECT_TRUE(seat(replay->steps[12], "Hero").is_folded);
  EXPECT_EQ(replay->steps[12].action->street, ActionStreet::River);
  EXPECT_EQ(replay->steps[12].board.size(), 5u);

  std::string text = write_hand_replay_json(*replay);
  // Street-opening steps with no action serialize their action as a JSON null.
  EXPECT_NE(text.find("\"action\":null"), std::string::npos);
  // rfind with position 0 can only match at the start, so this asserts that the JSON begins with
  // exactly this prefix, key order included.
  EXPECT_EQ(text.rfind("{\"hand_id\":\"100\",\"hero_name\":\"Hero\",\"room\":\"PokerStars\","
                       "\"initial_pot\":0.03,\"steps\":[{\"index\":0,\"street\":\"Preflop\","
                       "\"board\":[],\"pot\":0.03,\"seats\":[{\"player_name\":\"Hero\",",
                       0),
            0u)
      << text;
}

TEST(HandReplay, blind_posts_are_read_from_each_marker) {
  struct Case {
    const char* line;
    std::vector<BlindPost> expected;
  };
  // The cases mix currency signs placed before and after the amount, comma decimals ("0,50" is
  // 0.5), thousands separators ("1,000.00" is 1000), a "k" suffix (1.5k is 1500), brackets,
  // parentheses and trailing notes. The name is all the text before " posts", with or without a
  // colon, so "Jo calls Mom" stays whole. Antes and calls yield no post.
  const std::vector<Case> cases{
      {"Alice: posts small blind $0.50", {{"Alice", 0.5}}},
      {"Alice posts small blind 0,50\xE2\x82\xAC", {{"Alice", 0.5}}},
      {"Bob: posts big blind 1,000.00", {{"Bob", 1000.0}}},
      {"Cy: posts small & big blinds $3", {{"Cy", 3.0}}},
      {"Dee: posts dead small blind [\xC2\xA3"
       "2]",
       {{"Dee", 2.0}}},
      {"Eve: posts big blind (25)", {{"Eve", 25.0}}},
      {"Fay: posts big blind $1 and is all-in", {{"Fay", 1.0}}},
      {"Gil posts big blind 0.02\xE2\x82\xAC out of position", {{"Gil", 0.02}}},
      {"Ivy: posts small & big blinds $0.03 dead", {{"Ivy", 0.03}}},
      {"Jo calls Mom posts big blind 1.5k", {{"Jo calls Mom", 1500.0}}},
      {"Gus: posts the ante 10", {}},
      {"Hal: calls $1", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_blind_posts(c.line), c.expected) << c.line;
  }
  // Several lines are read in order, and a CRLF ending does not stop the amount from parsing.
  EXPECT_EQ(read_blind_posts("A: posts small blind 1\r\nB: posts big blind 2\n"),
            (std::vector<BlindPost>{{"A", 1.0}, {"B", 2.0}}));
}

TEST(HandReplay, failures_name_their_cause) {
  auto no_stacks = replay_hand({});
  auto ante_stranger = replay_hand({{"Hero", 10}});
  ante_stranger.antes.push_back({"Ghost", 1.0});
  auto action_stranger = replay_hand({{"Hero", 10}});
  add_street(action_stranger, ActionStreet::Preflop, {act("Ghost", "call", 1.0)});
  auto odd_verb = replay_hand({{"Hero", 10}});
  add_street(odd_verb, ActionStreet::Preflop, {act("Hero", "Raise", 1.0)});
  // Overdrawing by 0.002 is rejected, while overdrawing by 0.001 (the crumbs hand) is accepted.
  // The tolerance therefore lies between those two values.
  auto overdrawn = replay_hand({{"Hero", 10}});
  add_street(overdrawn, ActionStreet::Preflop, {act("Hero", "bet", 10.002)});
  auto crumbs = replay_hand({{"Hero", 10}});
  add_street(crumbs, ActionStreet::Preflop, {act("Hero", "bet", 10.001)});

  const std::vector<std::pair<ImportedHand, std::string>> cases{
      {no_stacks, "Replay cannot be built without stack data"},
      {ante_stranger, "Unknown player in ante: Ghost"},
      {action_stranger, "Unknown player in action: Ghost"},
      {odd_verb, "Unsupported replay action 'Raise'"},
      {overdrawn, "Replay stack went negative for Hero"},
  };
  for (const auto& [hand, message] : cases) {
    auto replay = build_hand_replay(hand);
    ASSERT_FALSE(replay.ok()) << message;
    EXPECT_EQ(replay.error().message, message);
  }
  auto spent = build_hand_replay(crumbs);
  ASSERT_TRUE(spent.ok()) << spent.error().message;
  // The 0.001 overshoot is clamped to a zero stack, and Hero is flagged all-in.
  EXPECT_DOUBLE_EQ(seat(spent->steps.back(), "Hero").stack, 0.0);  // shown never below 0
  EXPECT_TRUE(seat(spent->steps.back(), "Hero").is_all_in);
}

TEST(HandReplay, antes_and_stray_blinds) {
  auto hand = replay_hand({{"Hero", 10}, {"Villain", 20}});
  hand.antes = {{"Hero", 0.25}, {"Villain", 0.25}};
  hand.raw_text = "Ghost: posts small blind 5\nVillain: posts big blind 1";
  auto replay = build_hand_replay(hand);
  ASSERT_TRUE(replay.ok()) << replay.error().message;
  ASSERT_EQ(replay->steps.size(), 1u);
  // The initial pot is 0.25 + 0.25 from the antes plus Villain's big blind of 1, which gives 1.5.
  // Ghost's small blind of 5 is dropped because no seat has that name.
  EXPECT_DOUBLE_EQ(replay->initial_pot, 1.5);
  EXPECT_DOUBLE_EQ(seat(replay->steps[0], "Hero").committed, 0.0);  // antes are not committed
  EXPECT_DOUBLE_EQ(seat(replay->steps[0], "Villain").committed, 1.0);
  // Villain's stack is 20 - 0.25 ante - 1 blind = 18.75, although only the blind counts as
  // committed.
  EXPECT_DOUBLE_EQ(seat(replay->steps[0], "Villain").stack, 18.75);
}

TEST(HandReplay, street_amounts_follow_each_action_text) {
  auto hand = replay_hand({{"Ann", 100}, {"Bo", 100}, {"Cat", 30}});
  hand.board = {"2c", "7h", "Ts"};
  add_street(hand, ActionStreet::Preflop, {act("Ann", "raise", 3.0, 4.0), act("Bo", "call", 4.0)});
  add_street(hand, ActionStreet::Flop,
             {act("Ann", "bet", 5.0), act("Bo", "raise", 10.0, 15.0),
              act("Cat", "all_in", std::nullopt, std::nullopt), act("Ann", "check")});
  add_street(hand, ActionStreet::River, {act("Bo", "all_in", 2.0, 20.0)});
  add_street(hand, ActionStreet::Summary, {});
  auto replay = build_hand_replay(hand);
  ASSERT_TRUE(replay.ok()) << replay.error().message;
  // There are 11 steps: four street openings (preflop, flop, river, summary) plus seven actions.
  ASSERT_EQ(replay->steps.size(), 11u);

  const ReplayStep& raised = replay->steps[5];
  // Bo's raise uses its second amount, 15, as the "to" total. Bo's stack is 100 - 4 preflop - 15 =
  // 81.
  EXPECT_DOUBLE_EQ(seat(raised, "Bo").stack, 81.0);
  EXPECT_DOUBLE_EQ(seat(raised, "Bo").committed, 15.0);
  EXPECT_DOUBLE_EQ(seat(raised, "Ann").committed, 5.0);

  const ReplayStep& shove = replay->steps[6];
  EXPECT_TRUE(seat(shove, "Cat").is_all_in);
  EXPECT_DOUBLE_EQ(seat(shove, "Cat").stack, 0.0);
  // An all_in with no amounts takes Cat's whole stack of 30. The pot is 8 preflop + 20 (Ann's 5
  // and Bo's 15) + 30.
  EXPECT_DOUBLE_EQ(shove.pot, 8.0 + 20.0 + 30.0);

  const ReplayStep& river = replay->steps[8];
  EXPECT_EQ(river.street, ActionStreet::River);
  EXPECT_EQ(river.board.size(), 3u);  // a three-card board stays three cards
  // The river all_in moves to 20 from a fresh commitment of 0, so 20 leaves Bo's stack: 81 becomes
  // 61.
  EXPECT_DOUBLE_EQ(seat(replay->steps[9], "Bo").stack, 61.0);  // 20 to 0 committed
  EXPECT_EQ(replay->steps[10].street, ActionStreet::Summary);
  // Streets take part even with no actions, as the empty Summary shows here.
  EXPECT_FALSE(replay->steps[10].action.has_value());
}

TEST(HandReplay, all_in_flag_follows_the_stack) {
  auto hand = replay_hand({{"Hero", 10}, {"Villain", 10}});
  // The 9.9995 bet leaves 0.0005 behind. That residue is close enough to zero to count as all-in.
  add_street(hand, ActionStreet::Preflop,
             {act("Hero", "bet", 9.9995), act("Villain", "check"), act("Hero", "check")});
  auto replay = build_hand_replay(hand);
  ASSERT_TRUE(replay.ok());
  EXPECT_TRUE(seat(replay->steps[1], "Hero").is_all_in);
  EXPECT_TRUE(seat(replay->steps[3], "Hero").is_all_in);  // a check leaves it set
  EXPECT_FALSE(seat(replay->steps[3], "Villain").is_all_in);
}

// Every ante and blind the text posts is in the first pot, blinds also in
// what their posters committed, whatever note follows the amount; the last
// pot is the hand's total.
TEST(HandReplay, every_posted_ante_and_blind_is_in_the_first_pot) {
  // committed pairs are checked against step 0. all_in lists the expected all-in seats in seat
  // order.
  struct Case {
    const char* name;
    Result<ImportedHand> hand;
    double first_pot;
    std::vector<std::pair<std::string, double>> committed;
    std::vector<std::string> all_in;
  };
  const std::vector<Case> cases{
      {"all-in ante and small blind",
       parse_pokerstars_hand(testing::kHandH4AllInPosts),
       395.0,
       {{"Shorty", 100}, {"Bigs", 200}, {"Hero", 0}},
       {"Shorty", "Tiny"}},
      {"names holding colons",
       parse_pokerstars_hand(testing::kHandH5Names),
       0.03,
       {{"Hero", 0.01}, {"Keltu :D", 0.02}},
       {}},
      {"winamax tournament",
       parse_winamax_hand(testing::kHandW3Tournament),
       400.0,
       {{"Keltu :D", 100}, {"Jo calls Mom", 200}},
       {}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.hand.ok()) << c.name << ": " << c.hand.error().message;
    auto replay = build_hand_replay(*c.hand);
    ASSERT_TRUE(replay.ok()) << c.name << ": " << replay.error().message;
    const ReplayStep& first = replay->steps[0];
    EXPECT_DOUBLE_EQ(replay->initial_pot, c.first_pot) << c.name;
    for (const auto& [name, chips] : c.committed) {
      EXPECT_DOUBLE_EQ(seat(first, name).committed, chips) << c.name << " " << name;
    }
    // The names are gathered in seat order, so the expected list must use the same order.
    std::vector<std::string> all_in;
    for (const ReplayPlayerState& s : first.seats) {
      if (s.is_all_in) all_in.push_back(s.player_name);
    }
    EXPECT_EQ(all_in, c.all_in) << c.name;
    ASSERT_TRUE(c.hand->result.total_pot.has_value()) << c.name;
    // The pot at the last step must equal the total pot the parser read from the hand text.
    EXPECT_DOUBLE_EQ(replay->steps.back().pot, *c.hand->result.total_pot) << c.name;
  }
}

}  // namespace
}  // namespace veltraxin::hand_history
