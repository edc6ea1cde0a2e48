#pragma once
// The input of `compute_mtt_metrics`: the hero's table and what is known of
// the rest of the field, all amounts in chips.

#include "json/record.h"
#include "tournament/state_confidence.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace veltraxin::tournament {

struct MttMetricsInput {
  std::uint64_t hero_stack = 0;
  std::uint64_t villain_stack = 0;  // the smaller of the two is the effective stack
  std::uint64_t small_blind = 0;
  std::uint64_t big_blind = 0;
  std::uint64_t antes_total = 0;  // all antes of one hand
  std::uint32_t players_at_table = 0;
  std::uint32_t players_remaining = 0;
  std::optional<std::uint64_t> avg_stack_outside;  // players not at the hero's table
  StateConfidence avg_stack_confidence = StateConfidence::Unknown;
  std::vector<std::uint64_t> table_stacks;

  bool operator==(const MttMetricsInput&) const = default;
};

}  // namespace veltraxin::tournament

template <>
struct veltraxin::json::RecordForm<veltraxin::tournament::MttMetricsInput> {
  using M = tournament::MttMetricsInput;
  static constexpr std::string_view name = "MttMetricsInput";
  static constexpr auto fields = std::make_tuple(
      json::required("hero_stack", &M::hero_stack),
      json::required("villain_stack", &M::villain_stack),
      json::required("small_blind", &M::small_blind), json::required("big_blind", &M::big_blind),
      json::required("antes_total", &M::antes_total),
      json::required("players_at_table", &M::players_at_table),
      json::required("players_remaining", &M::players_remaining),
      json::optional("avg_stack_outside", &M::avg_stack_outside),
      json::required("avg_stack_confidence", &M::avg_stack_confidence),
      json::required("table_stacks", &M::table_stacks));
};
