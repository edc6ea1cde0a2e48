#pragma once
// Bodies of the hand-analysis commands: start, cancel, status and result of
// the background analysis of one imported hand, the per-decision villain
// range overrides, the session totals and the analysis iteration setting.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis_records.h"
#include "analysis/range_override.h"
#include "analysis/session_aggregate.h"
#include "commands/analysis_session.h"
#include "core/events.h"
#include "core/result.h"
#include "domain/bet_size_rule.h"
#include "domain/range.h"
#include "json/record.h"
#include "persistence/db.h"

namespace veltraxin::commands {

struct AnalyzeHandRequest {
  std::string imported_hand_id;
  domain::PlayerRange default_oop_range;
  domain::PlayerRange default_ip_range;
  bool hero_is_oop = true;
  domain::BetSizeRule bet_size_rules;  // one rule, despite the name
  std::uint64_t max_iterations = 0;

  bool operator==(const AnalyzeHandRequest&) const = default;
};

// ---- Range overrides

Result<std::optional<analysis::RangeOverride>> get_range_override(persistence::Database& database,
                                                                  std::string_view imported_hand_id,
                                                                  std::uint64_t decision_index);
Status set_range_override(persistence::Database& database, std::string imported_hand_id,
                          std::uint64_t decision_index, std::optional<std::string> villain_position,
                          const domain::PlayerRange& range);
Status clear_range_override(persistence::Database& database, std::string_view imported_hand_id,
                            std::uint64_t decision_index);
Result<std::vector<analysis::RangeOverride>> list_range_overrides_for_hand(
    persistence::Database& database, std::string_view imported_hand_id);

// The villain range of one decision: the stored override, else a copy of the default.
Result<domain::PlayerRange> resolve_villain_range(persistence::Database& database,
                                                  std::string_view imported_hand_id,
                                                  std::uint64_t decision_index,
                                                  const domain::PlayerRange& default_range);

// ---- Session totals and the iteration setting

Result<analysis::SessionAggregate> session_aggregate(persistence::Database& database,
                                                     const analysis::SessionAggregateFilters& filters);

inline constexpr std::uint64_t kDefaultAnalysisMaxIterations = 1000;
Result<std::uint64_t> get_analysis_max_iterations(persistence::Database& database);
// 50 to 50,000 inclusive.
std::uint64_t clamp_analysis_max_iterations(std::uint64_t iterations);
// Stores the clamped value and answers it.
Result<std::uint64_t> set_analysis_max_iterations(persistence::Database& database,
                                                  std::uint64_t iterations);

// ---- The analysis of one hand

// Registers the hand's analysis and starts its worker; returns at once.
Status analyze_hand(const AnalyzeHandRequest& request, const AppHandle& app,
                    AnalysisSessionState& session,
                    const std::shared_ptr<persistence::Database>& database);
Status cancel_analysis(AnalysisSessionState& session, std::string_view imported_hand_id);
// The session's entry first, else the stored row, else idle.
Result<analysis::AnalysisStatus> get_analysis_status(AnalysisSessionState& session,
                                                     persistence::Database& database,
                                                     std::string_view imported_hand_id);
// The result part of that status; none while idle or in progress.
Result<std::optional<analysis::AnalysisResult>> get_analysis_result(
    AnalysisSessionState& session, persistence::Database& database,
    std::string_view imported_hand_id);

}  // namespace veltraxin::commands

template <>
struct veltraxin::json::RecordForm<veltraxin::commands::AnalyzeHandRequest> {
  using R = commands::AnalyzeHandRequest;
  static constexpr std::string_view name = "AnalyzeHandRequest";
  static constexpr auto fields = std::make_tuple(
      required("imported_hand_id", &R::imported_hand_id),
      required("default_oop_range", &R::default_oop_range),
      required("default_ip_range", &R::default_ip_range), required("hero_is_oop", &R::hero_is_oop),
      required("bet_size_rules", &R::bet_size_rules),
      required("max_iterations", &R::max_iterations));
};
