#pragma once
// The terminal outcome of each analysed hand (`analysis_results`): one row
// per imported hand holding the whole status as JSON text, plus the figures
// copied out of it for filtering and the session aggregate.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis_records.h"
#include "core/clock.h"
#include "core/result.h"
#include "persistence/db.h"

namespace veltraxin::persistence {

struct AnalysisResultRow {
  std::string imported_hand_id;
  std::string kind;
  Timestamp started_at{};
  std::optional<Timestamp> completed_at;
  std::uint64_t total_decisions = 0;
  std::uint64_t unmatched_decisions = 0;
  double total_ev_loss_mbb_per_100 = 0.0;
  Timestamp updated_at{};

  bool operator==(const AnalysisResultRow&) const = default;
};

// Inserts the hand's row or replaces every written column of it.
Status upsert_analysis_result_row(Database& database, std::string_view imported_hand_id,
                                  std::string_view kind, std::string_view status_json,
                                  const analysis::AnalysisResult& result, Timestamp updated_at);

// The stored status of a hand; none without a row.
Result<std::optional<analysis::AnalysisStatus>> load_analysis_status(
    Database& database, std::string_view imported_hand_id);

// Rows under the optional kind and inclusive bounds on the completion time
// (the start time when there is none), most recently updated first. The
// bounds are compared as stored timestamp text.
Result<std::vector<AnalysisResultRow>> load_analysis_results(
    Database& database, const std::optional<std::string>& kind,
    const std::optional<Timestamp>& from, const std::optional<Timestamp>& to);

// The result of a run that produced nothing: no decisions, 0 loss and
// unmatched, started now, not completed.
analysis::AnalysisResult build_empty_analysis_result(std::string imported_hand_id);

// Stores a terminal status (complete, cancelled or failed); an idle or
// in-progress status is refused. Non-finite numbers are sanitised first so
// that the stored text always reads back.
Status upsert_terminal(Database& database, std::string_view imported_hand_id,
                       analysis::AnalysisStatus status);

}  // namespace veltraxin::persistence
