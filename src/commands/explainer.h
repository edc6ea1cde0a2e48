#pragma once
// The spot explanation command and its pieces around the explainer: the
// language argument, the decision found in the hand's stored analysis, the
// cache in the database, and the forced refresh.

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/analysis_records.h"
#include "core/result.h"
#include "explainer/cloud_provider.h"
#include "explainer/orchestrator.h"
#include "explainer/spot_explanation.h"
#include "persistence/db.h"

namespace veltraxin::commands {

// Exactly "en" or "es"; otherwise "unsupported lang '{}'; expected 'en' or 'es'".
Result<explainer::ExplanationLang> parse_explanation_lang(std::string_view text);

// A cached explanation of the fingerprint and language comes back as stored,
// whatever its age, with no request (a failed cache read is logged and counts
// as a miss). Otherwise the service is asked (with the citation check) and the
// accepted explanation stored; a failed store fails with "persistence:" and the
// store's text, and the explanation is not returned.
Result<explainer::SpotExplanation> explain_prepared(persistence::Database& database,
                                                    const explainer::PreparedExplanation& prepared,
                                                    explainer::ExplanationProvider& provider);

// Deletes the cached row before a forced refresh. A failure is only logged:
// the explainer may then find the old row and answer it.
void discard_cached_explanation(persistence::Database& database, std::string_view fingerprint,
                                explainer::ExplanationLang lang);

// The decision's explanation in `lang`. A decision without an EV loss fails
// with "unscorable" before the cache is even looked at; otherwise as
// explain_prepared. Explainer failures carry their text forms ("network:…",
// "validation:…", …).
Result<explainer::SpotExplanation> explain_spot(const analysis::DecisionComparison& decision,
                                                explainer::ExplanationLang lang,
                                                explainer::ExplanationProvider& provider,
                                                persistence::Database& database);

// A copy of the first compared decision with `decision_index` in the hand's
// stored analysis. Only a terminal analysis is stored; a cancelled or failed
// one still serves the decisions it compared. The analysis running in memory
// is never consulted.
Result<analysis::DecisionComparison> find_analysed_decision(persistence::Database& database,
                                                            std::string_view imported_hand_id,
                                                            std::uint64_t decision_index);

struct SpotExplanationRequest {
  std::string imported_hand_id;
  std::uint64_t decision_index = 0;
  std::string lang;  // checked here, before the database is touched
  bool force_refresh = false;
};

// `get_spot_explanation`. `explainer_base` is the address of the explanation
// service: the command passes none, which is the built-in service; tests pass
// a service of their own.
Result<explainer::SpotExplanation> get_spot_explanation(persistence::Database& database,
                                                        const SpotExplanationRequest& request,
                                                        std::string_view explainer_base);

}  // namespace veltraxin::commands
