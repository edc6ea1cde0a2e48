#pragma once
// Draws players with probability proportional to their remaining chips.
//
// Lay the chips out in player order, players without chips taking no room:
// ticket t (0 <= t < remaining_chips()) belongs to the first player whose
// running chip total exceeds t. A Fenwick tree over the stacks answers that in
// O(log n) and takes a player out in O(log n), where a walk over the players
// costs O(n); both give the same player for the same ticket.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace veltraxin::icm {

class ChipLottery {
 public:
  // The stacks' total must fit a 64-bit count (check_icm_input).
  explicit ChipLottery(std::span<const std::uint64_t> stacks);

  std::size_t players() const { return chips_.size(); }
  std::uint64_t remaining_chips() const { return remaining_; }

  // The player holding `ticket`; requires ticket < remaining_chips().
  std::size_t holder_of(std::uint64_t ticket) const;

  // Takes the player's chips out of the draw (the player has been placed).
  void remove(std::size_t player);

  // Returns to the state of `full`, a lottery over the same number of players,
  // reusing this lottery's storage.
  void reset_to(const ChipLottery& full);

 private:
  std::vector<std::uint64_t> chips_;  // each player's chips still in the draw
  std::vector<std::uint64_t> tree_;   // Fenwick sums, 1-based
  std::uint64_t remaining_ = 0;
  std::size_t top_step_ = 0;  // largest power of two not above players()
};

}  // namespace veltraxin::icm
