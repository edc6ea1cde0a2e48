#include "icm/all_in_stacks.h"

#include <algorithm>
#include <limits>
#include <string>

#include "icm/icm_input.h"

namespace veltraxin::icm {
namespace {

void require_players(std::span<const std::uint64_t> stacks, std::size_t hero, std::size_t villain,
                     std::uint64_t called) {
  if (hero >= stacks.size() || villain >= stacks.size() || hero == villain) {
    throw InvariantError("all-in stacks need two distinct players inside the table");
  }
  if (called > stacks[hero]) throw InvariantError("all-in call larger than the hero's stack");
}

}  // namespace

Result<std::uint64_t> add_chips(std::uint64_t stack, std::uint64_t chips) {
  if (chips > std::numeric_limits<std::uint64_t>::max() - stack) {
    return make_error(std::string(kChipTotalOverflowText));
  }
  return stack + chips;
}

bool all_in_degenerate(std::span<const std::uint64_t> stacks, std::size_t hero, std::size_t villain,
                       std::uint64_t hero_stack_at_risk) {
  const std::size_t n = stacks.size();
  return hero == villain || hero >= n || villain >= n ||
         std::min(stacks[hero], hero_stack_at_risk) == 0;
}

namespace {

// What both views agree on: a won all-in gives the hero the pot, a lost one
// gives the villain the pot and the call.
Result<AllInStacks> won_and_lost_stacks(std::span<const std::uint64_t> stacks, std::size_t hero,
                                        std::size_t villain, std::uint64_t pot,
                                        std::uint64_t called) {
  require_players(stacks, hero, villain, called);
  AllInStacks out{{stacks.begin(), stacks.end()},
                  {stacks.begin(), stacks.end()},
                  {stacks.begin(), stacks.end()}};
  VX_TRY(out.win[hero], add_chips(stacks[hero], pot));
  out.lose[hero] = stacks[hero] - called;
  VX_TRY(const std::uint64_t pot_and_call, add_chips(pot, called));
  VX_TRY(out.lose[villain], add_chips(stacks[villain], pot_and_call));
  return out;
}

}  // namespace

Result<AllInStacks> call_all_in_stacks(std::span<const std::uint64_t> stacks, std::size_t hero,
                                       std::size_t villain, std::uint64_t pot,
                                       std::uint64_t called) {
  VX_TRY(AllInStacks out, won_and_lost_stacks(stacks, hero, villain, pot, called));
  VX_TRY(out.fold[villain], add_chips(stacks[villain], pot));
  return out;
}

Result<AllInStacks> bust_all_in_stacks(std::span<const std::uint64_t> stacks, std::size_t hero,
                                       std::size_t villain, std::uint64_t pot,
                                       std::uint64_t called) {
  VX_TRY(AllInStacks out, call_all_in_stacks(stacks, hero, villain, pot, called));
  // The villain matches the call out of his stack, as far as it goes, and the
  // hero wins what he matched: every table keeps the chips of `stacks` plus
  // the pot.
  const std::uint64_t matched = std::min(stacks[villain], called);
  VX_TRY(const std::uint64_t pot_and_match, add_chips(pot, matched));
  VX_TRY(out.win[hero], add_chips(stacks[hero], pot_and_match));
  out.win[villain] = stacks[villain] - matched;
  return out;
}

}  // namespace veltraxin::icm
