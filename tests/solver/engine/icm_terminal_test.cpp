/*
 * Checks how build_icm_terminal_context refuses bad seat layouts and with which message. It also
 * checks how icm_terminal_utility_locked turns a chip swing into win and lose utilities for the
 * two named seats. The swing is cut to the shorter of their stacks, rounded to whole chips and
 * worth nothing at zero or below, and a ten-seat field gives the same result on every build.
 */
#include <gtest/gtest.h>

#include "solver/engine/icm_terminal.h"

namespace veltraxin::solver::engine {
namespace {

// Seat 0 is out of position and seat 1 in position; after stacks and payouts the struct takes the
// oop seat, then the ip seat.
IcmSolveContext two_seats(std::vector<uint64_t> stacks, std::vector<double> payouts) {
  return IcmSolveContext{std::move(stacks), std::move(payouts), 0, 1};
}

TEST(IcmSolveContextCheck, RefusesContextsThatNameNoRealSeats) {
  struct Case {
    IcmSolveContext context;
    const char* message;
  };
  // Each case breaks one rule: no stacks, an oop seat past the stack count, an ip seat past it,
  // and one seat named for both players.
  const Case cases[] = {
      {{{}, {1.0}, 0, 1}, "ICM context has no stacks"},
      {{{100, 200}, {1.0}, 2, 1}, "ICM context oop_index 2 is not a seat of its 2 stacks"},
      {{{100, 200}, {1.0}, 0, 5}, "ICM context ip_index 5 is not a seat of its 2 stacks"},
      {{{100, 200}, {1.0}, 1, 1}, "ICM context names seat 1 for both players"},
  };
  for (const Case& c : cases) {
    const auto built = build_icm_terminal_context(c.context);
    ASSERT_FALSE(built.ok()) << c.message;
    EXPECT_EQ(built.error().message, c.message);
  }
}

TEST(IcmTerminalUtility, SwingIsCutToTheShorterStack) {
  // Seats 0 and 1 hold 1000 and 5000 chips, so a 3000 swing is cut to the 1000 the short seat can
  // lose and gives the same utilities as a 1000 swing.
  auto context = build_icm_terminal_context(two_seats({1000, 5000, 3000}, {0.7, 0.3}));
  ASSERT_TRUE(context.ok());
  const IcmUtilities at_stack = icm_terminal_utility_locked(**context, 1000.0);
  EXPECT_EQ(icm_terminal_utility_locked(**context, 3000.0), at_stack);
  // The short stack busts when it loses it all and third place pays nothing.
  EXPECT_NEAR(at_stack.oop_lose, -(*context)->base_oop_equity, 1e-12);
  EXPECT_GT(at_stack.oop_win, 0.0);
  EXPECT_LT(at_stack.ip_lose, 0.0);
}

TEST(IcmTerminalUtility, SwingsRoundToWholeChipsAndZeroPaysNothing) {
  auto context = build_icm_terminal_context(two_seats({400, 700, 900}, {0.5, 0.3, 0.2}));
  ASSERT_TRUE(context.ok());
  IcmTerminalContext& c = **context;
  // 12.5 rounds up to 13 and 12.4 down to 12; the check that 12 and 13 differ makes sure these
  // equalities reflect rounding and not a flat result.
  EXPECT_EQ(icm_terminal_utility_locked(c, 12.5), icm_terminal_utility_locked(c, 13.0));
  EXPECT_EQ(icm_terminal_utility_locked(c, 12.4), icm_terminal_utility_locked(c, 12.0));
  EXPECT_NE(icm_terminal_utility_locked(c, 12.0), icm_terminal_utility_locked(c, 13.0));
  // A negative or a zero swing leaves every utility at its default value.
  EXPECT_EQ(icm_terminal_utility_locked(c, -4.0), IcmUtilities{});
  EXPECT_EQ(icm_terminal_utility_locked(c, 0.0), IcmUtilities{});
}

// Ten seats with one larger stack; two contexts built from the same input must give equal
// utilities for the same swing.
TEST(IcmTerminalUtility, TenPlayersUseTheSeededEstimateAndRepeat) {
  std::vector<uint64_t> stacks(10, 1000);
  stacks[3] = 2500;
  auto a = build_icm_terminal_context(two_seats(stacks, {0.5, 0.3, 0.2}));
  auto b = build_icm_terminal_context(two_seats(stacks, {0.5, 0.3, 0.2}));
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(icm_terminal_utility_locked(**a, 0.0), IcmUtilities{});
  EXPECT_EQ(icm_terminal_utility_locked(**a, 300.0), icm_terminal_utility_locked(**b, 300.0));
}

}  // namespace
}  // namespace veltraxin::solver::engine
