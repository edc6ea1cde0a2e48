#include "tournament/mtt_metrics.h"

#include <algorithm>
#include <limits>

namespace veltraxin::tournament {

namespace {

using Chips128 = unsigned __int128;

constexpr Chips128 kMaxChips = std::numeric_limits<std::uint64_t>::max();

struct AverageStack {
  std::optional<double> q_ratio;
  StateConfidence confidence = StateConfidence::Unknown;
  std::optional<std::uint64_t> used;
};

Chips128 sum_of(const std::vector<std::uint64_t>& stacks) {
  Chips128 sum = 0;
  for (std::uint64_t stack : stacks) sum += stack;
  return sum;
}

// Q from the total chips of `players` players. The integer average only
// exceeds 64 bits when the table lists more stacks than the field has
// players; it is then shown as the largest chip count while q_ratio keeps the
// true figure.
AverageStack average_of(std::uint64_t hero_stack, Chips128 total, Chips128 players,
                        StateConfidence confidence) {
  if (total == 0) return {};
  const Chips128 average = total / players;
  const double exact_average = static_cast<double>(total) / static_cast<double>(players);
  return {static_cast<double>(hero_stack) / exact_average, confidence,
          static_cast<std::uint64_t>(std::min(average, kMaxChips))};
}

AverageStack q_ratio_of(const MttMetricsInput& input) {
  const Chips128 table_total = sum_of(input.table_stacks);
  if (input.players_remaining <= input.players_at_table) {
    // Everybody left sits at this table: the average is known exactly (no
    // stacks listed sum to 0, which gives no average).
    return average_of(input.hero_stack, table_total, input.table_stacks.size(),
                      StateConfidence::Confirmed);
  }
  if (!input.avg_stack_outside || input.avg_stack_confidence == StateConfidence::Unknown) {
    return {};
  }
  const Chips128 outside_players = input.players_remaining - input.players_at_table;
  const Chips128 total = table_total + outside_players * *input.avg_stack_outside;
  return average_of(input.hero_stack, total, input.players_remaining, input.avg_stack_confidence);
}

}  // namespace

Result<MttMetrics> compute_mtt_metrics(const MttMetricsInput& input) {
  if (input.big_blind == 0) return make_error("big_blind must be greater than zero");
  const Chips128 blinds = Chips128{input.small_blind} + input.big_blind;
  const Chips128 pot = blinds + input.antes_total;
  if (pot > kMaxChips) return make_error("blinds and antes exceed a 64-bit chip count");

  MttMetrics metrics;
  metrics.orbit_cost = static_cast<std::uint64_t>(pot);
  metrics.starting_pot = metrics.orbit_cost;

  const double pot_chips = static_cast<double>(metrics.orbit_cost);
  const double hero = static_cast<double>(input.hero_stack);
  const double effective = static_cast<double>(std::min(input.hero_stack, input.villain_stack));
  const double big_blind = static_cast<double>(input.big_blind);

  metrics.m_ratio = hero / pot_chips;
  metrics.effective_m = (static_cast<double>(input.players_at_table) / 10.0) * metrics.m_ratio;
  metrics.spr = effective / pot_chips;
  metrics.spr_no_ante = effective / static_cast<double>(blinds);
  metrics.hero_stack_bb = hero / big_blind;
  metrics.effective_stack_bb = effective / big_blind;

  AverageStack average = q_ratio_of(input);
  metrics.q_ratio = average.q_ratio;
  metrics.q_confidence = average.confidence;
  metrics.avg_stack_used = average.used;
  return metrics;
}

}  // namespace veltraxin::tournament
