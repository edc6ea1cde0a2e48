/*
 * Rows of type TopLossHand, one per stored hand, are what aggregate_session folds into a
 * SessionAggregate, whose top list holds those same rows unchanged. The RecordForm specialisations
 * give each type its JSON field names: every filter field is optional, as is a hand's completion
 * time, and all other fields are required.
 */
#pragma once
// The totals of stored hand analyses over a time window, and the filters
// that choose them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "json/record.h"

namespace veltraxin::analysis {

struct SessionAggregateFilters {
  std::optional<std::string> kind;
  std::optional<Timestamp> date_from;
  std::optional<Timestamp> date_to;
  std::optional<std::uint64_t> top_n;  // 10 when none

  bool operator==(const SessionAggregateFilters&) const = default;
};

inline constexpr std::uint64_t kDefaultTopLossHands = 10;

// One stored hand's analysis totals; the aggregate both adds these into its sums and returns the
// costliest rows as they are.
struct TopLossHand {
  std::string imported_hand_id;
  std::string kind;
  std::optional<Timestamp> completed_at;
  std::uint64_t total_decisions = 0;
  // Added into total_unmatched_decisions only; total_decisions is not reduced by it.
  std::uint64_t unmatched_decisions = 0;
  // Negative for a loss, so sorting ascending on it puts the biggest loss first.
  double total_ev_loss_mbb_per_100 = 0.0;

  bool operator==(const TopLossHand&) const = default;
};

struct SessionAggregate {
  // One per row passed in, so it counts every hand, not just those kept in top_loss_hands.
  std::uint64_t total_hands = 0;
  // Keyed by each row's kind string; a kind appears only if some row carries it.
  std::map<std::string, std::uint64_t> hands_by_kind;
  std::uint64_t total_decisions = 0;
  std::uint64_t total_unmatched_decisions = 0;
  // Sum over every row, not only the kept top rows.
  double total_ev_loss_mbb_per_100 = 0.0;
  double avg_ev_loss_per_hand = 0.0;
  // Divides by all decisions, unmatched ones included, since total_decisions is summed without
  // subtracting them.
  double avg_ev_loss_per_decision = 0.0;
  std::vector<TopLossHand> top_loss_hands;  // costliest (most negative) first

  bool operator==(const SessionAggregate&) const = default;
};

// Aggregates stored rows given newest-updated first; equal losses keep that order.
SessionAggregate aggregate_session(std::vector<TopLossHand> rows, std::uint64_t top_n);

}  // namespace veltraxin::analysis

namespace veltraxin::json {

template <>
struct RecordForm<analysis::SessionAggregateFilters> {
  using F = analysis::SessionAggregateFilters;
  static constexpr std::string_view name = "SessionAggregateFilters";
  static constexpr auto fields = std::make_tuple(
      optional("kind", &F::kind), optional("date_from", &F::date_from),
      optional("date_to", &F::date_to), optional<Usize>("top_n", &F::top_n));
};

template <>
struct RecordForm<analysis::TopLossHand> {
  using H = analysis::TopLossHand;
  static constexpr std::string_view name = "TopLossHand";
  static constexpr auto fields = std::make_tuple(
      required("imported_hand_id", &H::imported_hand_id), required("kind", &H::kind),
      optional("completed_at", &H::completed_at), required("total_decisions", &H::total_decisions),
      required("unmatched_decisions", &H::unmatched_decisions),
      required("total_ev_loss_mbb_per_100", &H::total_ev_loss_mbb_per_100));
};

template <>
struct RecordForm<analysis::SessionAggregate> {
  using A = analysis::SessionAggregate;
  static constexpr std::string_view name = "SessionAggregate";
  static constexpr auto fields = std::make_tuple(
      required("total_hands", &A::total_hands), required("hands_by_kind", &A::hands_by_kind),
      required("total_decisions", &A::total_decisions),
      required("total_unmatched_decisions", &A::total_unmatched_decisions),
      required("total_ev_loss_mbb_per_100", &A::total_ev_loss_mbb_per_100),
      required("avg_ev_loss_per_hand", &A::avg_ev_loss_per_hand),
      required("avg_ev_loss_per_decision", &A::avg_ev_loss_per_decision),
      required("top_loss_hands", &A::top_loss_hands));
};

}  // namespace veltraxin::json
