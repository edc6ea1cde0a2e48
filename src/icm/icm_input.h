#pragma once
// The tournament inputs every ICM figure starts from, and the limits of the
// model: what the engine refuses before it spends any work.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/record.h"

namespace veltraxin::icm {

// The exact Malmuth-Harville computation serves tables up to this size; larger
// tables are sampled. Its cost grows with 2^players.
inline constexpr std::size_t kMaxExactPlayers = 9;

// Samples per Monte-Carlo evaluation whenever the method is chosen for the caller.
inline constexpr std::uint32_t kMonteCarloSamples = 50'000;

// The system's default seed: the big-endian bytes of the ASCII letters "VELTRAXI".
inline constexpr std::uint64_t kDefaultSeed = 0x56454C5452415849ULL;

// Largest field the engine prices. A sampled evaluation costs about
// samples x paid places x log(players) draws; this keeps one call to seconds.
inline constexpr std::size_t kMaxPlayers = 1'000;

// The refusal of a table whose chips cannot be counted in 64 bits. Every tool
// that moves chips between stacks answers with it too when a moved stack or
// its table's total would not fit, rather than price wrapped-around counts.
inline constexpr std::string_view kChipTotalOverflowText =
    "ICM stacks total more chips than a 64-bit chip count can hold";

// Chip stacks of the players still in the tournament (a player is its index)
// and the prize of each paid place, first place first, in any unit. Only
// places 1 to min(players, payouts) are paid.
struct IcmInput {
  std::vector<std::uint64_t> stacks;
  std::vector<double> payouts;

  bool operator==(const IcmInput&) const = default;
};

// Refuses what the model cannot price: more than kMaxPlayers players, stacks
// whose total does not fit a 64-bit chip count, a prize that is not a finite
// number. Negative prizes are allowed: equities are linear in the prizes.
Status check_icm_input(std::span<const std::uint64_t> stacks, std::span<const double> payouts);

}  // namespace veltraxin::icm

// Read from an object {"stacks": [...], "payouts": [...]} or the array
// [stacks, payouts].
template <>
struct veltraxin::json::RecordForm<veltraxin::icm::IcmInput> {
  using M = icm::IcmInput;
  static constexpr std::string_view name = "IcmInput";
  static constexpr auto fields = std::make_tuple(json::required("stacks", &M::stacks),
                                                 json::required("payouts", &M::payouts));
};
