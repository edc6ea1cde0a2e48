/*
 * Maps a ticket number below the chips still in play to the player whose chips it falls among,
 * using a one-based Fenwick tree in which tree_[i] sums a run of players ending at player i-1.
 * holder_of descends the tree by powers of two, remove subtracts a player's chips from every node
 * that covers them, and reset_to copies a same-sized lottery back without reallocating.
 */
#include "icm/chip_lottery.h"

#include <algorithm>
#include <bit>

#include "core/result.h"

namespace veltraxin::icm {

ChipLottery::ChipLottery(std::span<const std::uint64_t> stacks)
    : chips_(stacks.begin(), stacks.end()), tree_(stacks.size() + 1, 0) {
  const std::size_t n = chips_.size();
  for (std::size_t i = 1; i <= n; ++i) {
    tree_[i] += chips_[i - 1];
    remaining_ += chips_[i - 1];
    const std::size_t parent = i + (i & (~i + 1));
    if (parent <= n) tree_[parent] += tree_[i];
  }
  top_step_ = n == 0 ? 0 : std::bit_floor(n);
}

std::size_t ChipLottery::holder_of(std::uint64_t ticket) const {
  if (ticket >= remaining_) throw InvariantError("chip lottery ticket beyond the chips in play");
  const std::size_t n = chips_.size();
  std::size_t position = 0;
  // Example: stacks 5, 3, 2 give tree_[1]=5 and tree_[2]=8; ticket 6 skips step 2, takes step 1,
  // and returns player 1.
  for (std::size_t step = top_step_; step != 0; step >>= 1) {
    const std::size_t next = position + step;
    if (next <= n && tree_[next] <= ticket) {
      ticket -= tree_[next];
      position = next;
    }
  }
  return position;
}

void ChipLottery::remove(std::size_t player) {
  const std::uint64_t chips = chips_[player];
  if (chips == 0) return;
  chips_[player] = 0;
  remaining_ -= chips;
  for (std::size_t i = player + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] -= chips;
}

void ChipLottery::reset_to(const ChipLottery& full) {
  if (full.chips_.size() != chips_.size()) {
    throw InvariantError("chip lottery reset from a lottery of another size");
  }
  std::copy(full.chips_.begin(), full.chips_.end(), chips_.begin());
  std::copy(full.tree_.begin(), full.tree_.end(), tree_.begin());
  remaining_ = full.remaining_;
}

}  // namespace veltraxin::icm
