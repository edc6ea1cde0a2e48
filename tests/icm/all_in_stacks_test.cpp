/*
 * Checks the stacks that bust_all_in_stacks and call_all_in_stacks return for an all-in between a
 * hero and a villain, with one stack vector each for the hero winning, losing and folding. A
 * shared table of spots feeds two tests. One checks that every outcome of both functions keeps the
 * table's chips plus the pot; the other pins the exact bust outcomes. A last test expects an error
 * when a win would not fit in 64 bits.
 */
#include "icm/all_in_stacks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace veltraxin::icm {
namespace {

using Stacks = std::vector<std::uint64_t>;

std::uint64_t chips_of(const Stacks& stacks) {
  return std::accumulate(stacks.begin(), stacks.end(), std::uint64_t{0});
}

struct Spot {
  std::string name;
  Stacks stacks;
  std::size_t hero;
  std::size_t villain;
  std::uint64_t pot;
  std::uint64_t called;
};

// Built once and shared by index: the second test's cases name spots by their position here, so
// reordering this list breaks them.
const std::vector<Spot>& spots() {
  static const std::vector<Spot> all{
      {"villain covers", {2500, 3000, 2500, 2000, 1500, 1000}, 2, 0, 2800, 2500},
      {"villain short, busts when the hero wins", {1000, 500, 2000}, 0, 1, 1000, 1000},
      {"part of the stack at risk", {4000, 3000, 1000}, 1, 0, 600, 1200},
      {"villain with nothing behind", {3000, 0, 2000}, 0, 1, 1500, 3000},
      {"no pot", {800, 800}, 1, 0, 0, 800},
  };
  return all;
}

TEST(AllInStacks, EveryOutcomeKeepsTheTablesChipsAndThePot) {
  for (const Spot& s : spots()) {
    // The pot sits in no stack beforehand but lands in someone's stack in every outcome, so each
    // outcome must total the stacks plus the pot.
    const std::uint64_t expected = chips_of(s.stacks) + s.pot;
    auto bust = bust_all_in_stacks(s.stacks, s.hero, s.villain, s.pot, s.called);
    auto call = call_all_in_stacks(s.stacks, s.hero, s.villain, s.pot, s.called);
    ASSERT_TRUE(bust.ok() && call.ok()) << s.name;
    for (const AllInStacks* outcomes : {&*bust, &*call}) {
      EXPECT_EQ(chips_of(outcomes->win), expected) << s.name << " win";
      EXPECT_EQ(chips_of(outcomes->lose), expected) << s.name << " lose";
      EXPECT_EQ(chips_of(outcomes->fold), expected) << s.name << " fold";
    }
  }
}

TEST(AllInStacks, AWonBustCallTakesWhatTheVillainMatches) {
  struct Case {
    std::size_t spot;
    Stacks win;
    Stacks lose;
    Stacks fold;
  };
  // Spot 2 traced: the villain covers the 1200 called, so a win moves 1200 plus the 600 pot to the
  // hero (3000 to 4800), a loss moves the hero's 1200 and the pot to the villain (4000 to 5800),
  // and a fold gives the villain only the pot.
  const std::vector<Case> cases{
      {0,
       {0, 3000, 7800, 2000, 1500, 1000},
       {7800, 3000, 0, 2000, 1500, 1000},
       {5300, 3000, 2500, 2000, 1500, 1000}},
      {1, {2500, 0, 2000}, {0, 2500, 2000}, {1000, 1500, 2000}},
      {2, {2800, 4800, 1000}, {5800, 1800, 1000}, {4600, 3000, 1000}},
      {3, {4500, 0, 2000}, {0, 4500, 2000}, {3000, 1500, 2000}},
      {4, {0, 1600}, {1600, 0}, {800, 800}},
  };
  for (const Case& c : cases) {
    const Spot& s = spots()[c.spot];
    auto bust = bust_all_in_stacks(s.stacks, s.hero, s.villain, s.pot, s.called);
    ASSERT_TRUE(bust.ok()) << s.name;
    EXPECT_EQ(bust->win, c.win) << s.name;
    EXPECT_EQ(bust->lose, c.lose) << s.name;
    EXPECT_EQ(bust->fold, c.fold) << s.name;
  }
}

TEST(AllInStacks, AWinThatWouldOverflowAChipCountIsRefused) {
  const std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // The hero already holds kMax - 100, so adding the 100 called and the 50 pot cannot be
  // represented.
  auto bust = bust_all_in_stacks(Stacks{kMax - 100, 1000}, 0, 1, 50, 100);
  ASSERT_FALSE(bust.ok());
  EXPECT_EQ(bust.error().message, "ICM stacks total more chips than a 64-bit chip count can hold");
}

}  // namespace
}  // namespace veltraxin::icm
