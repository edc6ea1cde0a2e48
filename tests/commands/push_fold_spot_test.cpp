/*
 * Checks detect_push_fold_spot against hand histories that are either built in memory by the
 * replay helpers or parsed from PokerStars text. Each built hand starts from tournament_hand and
 * gets a preflop street through add_street. The result is then compared field by field with an
 * expected PushFoldSpot, or with std::nullopt. Most expected stack and ante figures are these
 * hands' chip counts divided by the 100 big blind set in tournament_hand, so changing those blinds
 * shifts them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/tournament.h"
#include "hand_history/pokerstars.h"
#include "support/pokerstars_hands.h"
#include "support/replay_hands.h"

namespace veltraxin::commands {
namespace {

using hand_history::ActionStreet;
using hand_history::ImportedHand;
using testing::act;
using testing::add_street;
using testing::replay_hand;
using tournament::PushFoldRole;
using tournament::PushFoldSpot;

// Every hand here is a 50/100 tournament with the hero holding Ah kh. The lower-case king still
// reads as AKs in the spots below, and tests override the blinds or cards where they need other
// values.
ImportedHand tournament_hand(std::initializer_list<std::pair<const char*, double>> stacks) {
  ImportedHand hand = replay_hand(stacks);
  hand.game_type = hand_history::ImportedGameType::Tournament;
  hand.blinds = {50.0, 100.0, std::nullopt};
  hand.hero_cards = {"Ah", "kh"};
  return hand;
}

TEST(PushFoldSpotDetection, hero_jams_and_everybody_folds) {
  // Hero's 2000 over the 100 big blind gives the leading 20.0, and the 0.0 follows from this hand
  // having no antes.
  ImportedHand hand = tournament_hand({{"Hero", 2000}, {"Bo", 4000}, {"Al", 3000}});
  add_street(hand, ActionStreet::Preflop,
             {act("Hero", "raise", 2000.0, 2000.0), act("Bo", "fold"), act("Al", "fold")});
  // Nobody is left but the hero, so the contest is the hero and everyone
  // still in when the hero shoved.
  EXPECT_EQ(detect_push_fold_spot(hand),
            (PushFoldSpot{20.0, 0.0, "AKs", PushFoldRole::HeroJams, false, 3, "raise", 0, 2}));
}

TEST(PushFoldSpotDetection, hero_calls_a_heads_up_jam) {
  // The expected 15.0 is Villain's 1500, the smaller stack, over 100, not the hero's 3000. The 2.0
  // is the two antes of 100 summed and divided by the big blind.
  ImportedHand hand = tournament_hand({{"Villain", 1500}, {"Hero", 3000}});
  hand.hero_cards = {"7c", "7d"};
  hand.antes = {{"Villain", 100.0}, {"Hero", 100.0}};
  add_street(hand, ActionStreet::Preflop,
             {act("Villain", "all_in", 1400.0), act("Hero", "call", 1400.0)});
  auto spot = detect_push_fold_spot(hand);
  ASSERT_TRUE(spot.has_value());
  EXPECT_EQ(*spot,
            (PushFoldSpot{15.0, 2.0, "77", PushFoldRole::HeroFacesJam, true, 2, "call", 1, 0}));
}

TEST(PushFoldSpotDetection, hero_folds_to_a_called_jam) {
  // The stack figure again follows the shorter side: Al's 2000 over 100 gives 20.0, even though
  // the hero holds 5000.
  ImportedHand hand = tournament_hand({{"Hero", 5000}, {"Al", 2000}, {"Bo", 3000}});
  add_street(hand, ActionStreet::Preflop,
             {act("Al", "all_in", 2000.0), act("Hero", "fold"), act("Bo", "call", 2000.0)});
  EXPECT_EQ(detect_push_fold_spot(hand),
            (PushFoldSpot{20.0, 0.0, "AKs", PushFoldRole::HeroFacesJam, true, 2, "fold", 0, 1}));
}

TEST(PushFoldSpotDetection, antes_in_big_blinds) {
  ImportedHand hand = tournament_hand({{"Hero", 8000}, {"Villain", 16000}});
  hand.blinds = {400.0, 800.0, std::nullopt};
  // The two seats from tournament_hand are cleared, so the loop below seats exactly eight players
  // at 8000 each and the ante sum is not doubled.
  hand.stacks.clear();
  const char* names[] = {"Hero", "Villain", "P3", "P4", "P5", "P6", "P7", "P8"};
  for (const char* name : names) {
    hand.stacks.push_back({name, 8000.0});
    hand.antes.push_back({name, 100.0});
  }
  add_street(hand, ActionStreet::Preflop, {act("Hero", "all_in")});
  auto spot = detect_push_fold_spot(hand);
  ASSERT_TRUE(spot.has_value());
  // Eight antes of 100 total 800, against one 800 big blind, hence 1.0.
  EXPECT_DOUBLE_EQ(spot->ante_bb, 1.0);
  EXPECT_EQ(spot->hero_action, "all_in");
}

TEST(PushFoldSpotDetection, hands_without_a_spot) {
  // Builds a detectable heads-up jam afresh for each case, so each case below changes a single
  // input. The last line of the test checks that the untouched jam still yields a spot.
  auto jam = [] {
    ImportedHand hand = tournament_hand({{"Hero", 2000}, {"Villain", 4000}});
    add_street(hand, ActionStreet::Preflop,
               {act("Hero", "raise", 2000.0, 2000.0), act("Villain", "fold")});
    return hand;
  };
  ImportedHand ten_written_out = jam();
  ten_written_out.hero_cards = {"As", "10s"};
  ImportedHand one_card = jam();
  one_card.hero_cards = {"As"};
  ImportedHand no_big_blind = jam();
  no_big_blind.blinds.big_blind = 0.0;
  ImportedHand unreplayable = jam();
  // Antes a player who is absent from the stacks, the case labelled as a failed replay below.
  unreplayable.antes.push_back({"Ghost", 10.0});
  ImportedHand hero_unlisted = jam();
  hero_unlisted.hero_name = "Someone";
  ImportedHand empty_stacks = jam();
  empty_stacks.stacks.clear();
  // The hero folds before anyone goes all in, so there is no jam to make or face.
  auto folded_first = tournament_hand({{"Hero", 2000}, {"Villain", 4000}, {"Cat", 100}});
  add_street(folded_first, ActionStreet::Preflop,
             {act("Hero", "fold"), act("Villain", "all_in", 4000.0)});

  auto h1 = hand_history::parse_pokerstars_hand(testing::kHandH1);
  ASSERT_TRUE(h1.ok());
  const std::vector<std::pair<const char*, ImportedHand>> cases{
      {"no all-in", *h1},
      {"10s", ten_written_out},
      {"one card", one_card},
      {"big blind 0", no_big_blind},
      {"replay fails", unreplayable},
      {"no hero", hero_unlisted},
      {"no stacks", empty_stacks},
      {"hero folded first", folded_first},
  };
  for (const auto& [label, hand] : cases) {
    EXPECT_EQ(detect_push_fold_spot(hand), std::nullopt) << label;
  }
  EXPECT_TRUE(detect_push_fold_spot(jam()).has_value());
}

TEST(PushFoldSpotDetection, three_way_all_in_of_the_pokerstars_hand) {
  auto h3 = hand_history::parse_pokerstars_hand(testing::kHandH3);
  ASSERT_TRUE(h3.ok());
  // Seats by name: Hero, Mid, Shorty; Mid is the first all-in among them.
  EXPECT_EQ(detect_push_fold_spot(*h3),
            (PushFoldSpot{20.0, 0.0, "AA", PushFoldRole::HeroFacesJam, false, 3, "call", 0, 2}));
}

}  // namespace
}  // namespace veltraxin::commands
