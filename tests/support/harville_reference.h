#pragma once
// The Malmuth-Harville finishing rule written the plain way, for tests: the
// best open place goes to each player with chips in proportion to his stack,
// and the rest of the places are shared out the same way among the others.
// Players without chips take the places left once every stack is placed,
// equally. Exponential in the table's size: small tables only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace veltraxin::testing {

inline double harville_equity(std::vector<double> stacks, std::span<const double> payouts,
                              std::size_t player) {
  if (payouts.empty()) return 0.0;
  double total = 0.0;
  std::size_t with_chips = 0;
  for (double stack : stacks) {
    total += stack;
    if (stack > 0.0) ++with_chips;
  }
  if (stacks[player] == 0.0) {
    const std::size_t without = stacks.size() - with_chips;
    double shared = 0.0;
    for (std::size_t place = with_chips; place < with_chips + without && place < payouts.size();
         ++place) {
      shared += payouts[place];
    }
    return shared / static_cast<double>(without);
  }
  double value = stacks[player] / total * payouts[0];
  for (std::size_t first = 0; first < stacks.size(); ++first) {
    if (first == player || stacks[first] == 0.0) continue;
    std::vector<double> rest = stacks;
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(first));
    const std::size_t moved = first < player ? player - 1 : player;
    value += stacks[first] / total * harville_equity(rest, payouts.subspan(1), moved);
  }
  return value;
}

inline double harville_equity(const std::vector<std::uint64_t>& chips,
                              std::span<const double> payouts, std::size_t player) {
  return harville_equity(std::vector<double>(chips.begin(), chips.end()), payouts, player);
}

// The chance of finishing within the first `seats` places.
inline double harville_top_places(const std::vector<std::uint64_t>& chips, std::size_t seats,
                                  std::size_t player) {
  const std::vector<double> seat_payouts(seats, 1.0);
  return harville_equity(chips, seat_payouts, player);
}

}  // namespace veltraxin::testing
