/*
 * Manages per-decision villain range overrides, analysis status and results, session summaries and
 * the stored iteration cap. Overrides are kept as rows whose range is JSON text and whose decision
 * index is a signed column, so each read parses the JSON again and turns the index back to
 * unsigned. Status is read first from the in-memory session entries, each behind its own lock, and
 * only then from the store. The iteration cap is clamped before it is written, so the stored value
 * always lies in the allowed band.
 */
#include "commands/analysis.h"

#include <fmt/format.h>

#include "core/log.h"
#include "persistence/analysis_results_store.h"
#include "persistence/range_override_store.h"
#include "persistence/settings_store.h"

namespace veltraxin::commands {

namespace {

// Every log line this file writes carries this target, so its messages can be filtered as one
// group.
constexpr std::string_view kLogTarget = "veltraxin_lib::commands::analysis";

// Built when a lock's guard comes back empty. The session map and each entry's status have
// separate locks, so the two texts tell the maintainer which one was poisoned.
Error session_poisoned() {
  return make_error(fmt::format("Session lock poisoned: {}", kPoisonedLockText));
}
Error status_poisoned() {
  return make_error(fmt::format("Status lock poisoned: {}", kPoisonedLockText));
}

// Turns a stored row back into an override. The index goes back to unsigned with the same bit
// pattern it was stored with, and JSON that does not parse fails the whole decode with the
// parser's message.
Result<analysis::RangeOverride> decode_range_override(persistence::RangeOverrideRow row) {
  auto range = domain::parse_player_range_json(row.range_json);
  if (!range) return make_error(fmt::format("range_json parse failed: {}", range.error().message));
  return analysis::RangeOverride{std::move(row.imported_hand_id),
                                 static_cast<std::uint64_t>(row.decision_index),
                                 std::move(row.villain_position), std::move(*range),
                                 row.updated_at};
}

// The decision index's bits as the column's signed integer.
std::int64_t index_column(std::uint64_t decision_index) {
  // The cast keeps the bits in both directions. For example, 2^64−1 is stored as −1, and the cast
  // in decode_range_override turns it back into 2^64−1.
  return static_cast<std::int64_t>(decision_index);
}

}  // namespace

// Returns an empty optional when no row exists. A row that exists but holds unparsable JSON is an
// error, not an empty result.
Result<std::optional<analysis::RangeOverride>> get_range_override(persistence::Database& database,
                                                                  std::string_view imported_hand_id,
                                                                  std::uint64_t decision_index) {
  VX_TRY(auto row,
         persistence::load_range_override(database, imported_hand_id, index_column(decision_index)));
  if (!row) return std::optional<analysis::RangeOverride>();
  VX_TRY(auto decoded, decode_range_override(std::move(*row)));
  return std::optional<analysis::RangeOverride>(std::move(decoded));
}

// Serializes the range before building the row, so a range that cannot be written never reaches
// the store. The row is stamped with the current UTC time and handed to an upsert.
Status set_range_override(persistence::Database& database, std::string imported_hand_id,
                          std::uint64_t decision_index, std::optional<std::string> villain_position,
                          const domain::PlayerRange& range) {
  auto range_json = domain::write_player_range_json(range);
  if (!range_json) {
    return make_error(fmt::format("range serialize failed: {}", range_json.error().message));
  }
  persistence::RangeOverrideRow row{std::move(imported_hand_id), index_column(decision_index),
                                    std::move(villain_position), std::move(*range_json),
                                    now_utc()};
  return persistence::upsert_range_override_row(database, row);
}

// Uses the same index conversion as the writers, so the row it targets is the one
// set_range_override stored.
Status clear_range_override(persistence::Database& database, std::string_view imported_hand_id,
                            std::uint64_t decision_index) {
  return persistence::delete_range_override_row(database, imported_hand_id,
                                                index_column(decision_index));
}

// Decodes the rows in the order the store returns them. The first row that fails to decode fails
// the whole list rather than being skipped.
Result<std::vector<analysis::RangeOverride>> list_range_overrides_for_hand(
    persistence::Database& database, std::string_view imported_hand_id) {
  VX_TRY(auto rows, persistence::load_range_overrides_for_hand(database, imported_hand_id));
  std::vector<analysis::RangeOverride> out;
  out.reserve(rows.size());
  for (auto& row : rows) {
    VX_TRY(auto decoded, decode_range_override(std::move(row)));
    out.push_back(std::move(decoded));
  }
  return out;
}

// Falls back to a copy of default_range when no override is stored. Unlike get_range_override, a
// parse failure here names the hand and the decision in its message.
Result<domain::PlayerRange> resolve_villain_range(persistence::Database& database,
                                                  std::string_view imported_hand_id,
                                                  std::uint64_t decision_index,
                                                  const domain::PlayerRange& default_range) {
  VX_TRY(auto row,
         persistence::load_range_override(database, imported_hand_id, index_column(decision_index)));
  if (!row) return default_range;
  auto range = domain::parse_player_range_json(row->range_json);
  if (!range) {
    return make_error(fmt::format("override range_json for hand '{}' decision {} did not parse: {}",
                                  imported_hand_id, decision_index, range.error().message));
  }
  return std::move(*range);
}

// Loads the rows with the filter's kind and date bounds, converts each into a TopLossHand, then
// aggregates them. When top_n is unset, kDefaultTopLossHands is used.
Result<analysis::SessionAggregate> session_aggregate(
    persistence::Database& database, const analysis::SessionAggregateFilters& filters) {
  VX_TRY(auto rows, persistence::load_analysis_results(database, filters.kind, filters.date_from,
                                                       filters.date_to));
  std::vector<analysis::TopLossHand> hands;
  hands.reserve(rows.size());
  for (auto& row : rows) {
    hands.push_back(analysis::TopLossHand{std::move(row.imported_hand_id), std::move(row.kind),
                                          row.completed_at, row.total_decisions,
                                          row.unmatched_decisions,
                                          row.total_ev_loss_mbb_per_100});
  }
  return analysis::aggregate_session(std::move(hands),
                                     filters.top_n.value_or(analysis::kDefaultTopLossHands));
}

// A missing setting gives kDefaultAnalysisMaxIterations, while a store error is passed on.
Result<std::uint64_t> get_analysis_max_iterations(persistence::Database& database) {
  VX_TRY(auto stored,
         persistence::get_unsigned_setting(database, persistence::kAnalysisMaxIterationsKey));
  return stored.value_or(kDefaultAnalysisMaxIterations);
}

std::uint64_t clamp_analysis_max_iterations(std::uint64_t iterations) {
  // For example, 10 becomes 50, 70000 becomes 50000, and 500 stays 500.
  return std::min<std::uint64_t>(std::max<std::uint64_t>(iterations, 50), 50000);
}

// Returns the clamped value it actually stored, so a caller that asked for 10 learns that 50 is in
// effect.
Result<std::uint64_t> set_analysis_max_iterations(persistence::Database& database,
                                                  std::uint64_t iterations) {
  const std::uint64_t clamped = clamp_analysis_max_iterations(iterations);
  VX_CHECK(persistence::set_unsigned_setting(database, persistence::kAnalysisMaxIterationsKey,
                                             clamped));
  return clamped;
}

// A hand with no live entry still returns success and logs nothing. For a live entry it only sets
// the shared cancel flag, and the worker holding that flag decides when to stop.
Status cancel_analysis(AnalysisSessionState& session, std::string_view imported_hand_id) {
  auto entries = session.entries.lock();
  if (!entries) return session_poisoned();
  auto it = (*entries)->find(imported_hand_id);
  if (it != (*entries)->end()) {
    it->second.cancel->store(true);
    VX_INFO(kLogTarget, "Cancel requested for analysis of hand: {}", imported_hand_id);
  }
  return {};
}

// A live session entry takes priority over the stored status. The inner block releases the session
// lock before the database is queried. A hand found in neither place reports AnalysisIdle.
Result<analysis::AnalysisStatus> get_analysis_status(AnalysisSessionState& session,
                                                     persistence::Database& database,
                                                     std::string_view imported_hand_id) {
  {
    auto entries = session.entries.lock();
    if (!entries) return session_poisoned();
    auto it = (*entries)->find(imported_hand_id);
    if (it != (*entries)->end()) {
      auto status = it->second.status->lock();
      if (!status) return status_poisoned();
      // Copies the status out while its lock is held, so the caller gets a snapshot that later
      // updates will not change.
      return **status;
    }
  }
  VX_TRY(auto stored, persistence::load_analysis_status(database, imported_hand_id));
  if (!stored) return analysis::AnalysisStatus{analysis::AnalysisIdle{}};
  return std::move(*stored);
}

Result<std::optional<analysis::AnalysisResult>> get_analysis_result(
    AnalysisSessionState& session, persistence::Database& database,
    std::string_view imported_hand_id) {
  VX_TRY(auto status, get_analysis_status(session, database, imported_hand_id));
  // The result is whatever status_result finds in the status. When it finds none, an empty
  // optional is returned instead of an error.
  const analysis::AnalysisResult* result = analysis::status_result(status);
  if (!result) return std::optional<analysis::AnalysisResult>();
  return std::optional<analysis::AnalysisResult>(*result);
}

}  // namespace veltraxin::commands
