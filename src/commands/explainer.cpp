/*
 * Serves an explanation of one decision from a hand's stored analysis. get_spot_explanation checks
 * the language, finds the compared decision in the database, drops the cached row on a forced
 * refresh and builds the cloud client. It then hands off to explain_spot, which prepares the
 * request and calls explain_prepared. That step reads the cache, asks the provider only on a miss,
 * and stores the new answer before returning it. Failures come back as an Error, except failed
 * cache reads and deletes, which are only logged.
 */
#include "commands/explainer.h"

#include <fmt/format.h>

#include "core/log.h"
#include "explainer/decision_explanation.h"
#include "json/messages.h"
#include "persistence/analysis_results_store.h"
#include "persistence/spot_explanation_store.h"

namespace veltraxin::commands {

namespace {
// Cache-read warnings are tagged with the orchestrator target and delete warnings with this
// command's target.
constexpr const char* kOrchestratorTarget = "veltraxin_lib::explainer::orchestrator";
constexpr const char* kCommandTarget = "veltraxin_lib::commands::explainer";
}  // namespace

Result<explainer::ExplanationLang> parse_explanation_lang(std::string_view text) {
  // Matching is exact and case sensitive, so "EN" or "en " is rejected.
  if (text == "en") return explainer::ExplanationLang::En;
  if (text == "es") return explainer::ExplanationLang::Es;
  return Error{fmt::format("unsupported lang '{}'; expected 'en' or 'es'", text)};
}

Result<explainer::SpotExplanation> explain_prepared(persistence::Database& database,
                                                    const explainer::PreparedExplanation& prepared,
                                                    explainer::ExplanationProvider& provider) {
  // The load yields an error, an empty optional on a miss, or the stored explanation; only the
  // last returns early.
  auto cached = persistence::load_cached_explanation(database, prepared.fingerprint, prepared.lang);
  if (!cached) {
    VX_WARN(kOrchestratorTarget, "spot_explanations cache read failed (treating as miss): {}",
            cached.error().message);
  } else if (*cached) {
    return std::move(**cached);
  }
  // A failed request or citation check leaves here, before anything is stored.
  VX_TRY(explainer::ExplanationReply reply,
         explainer::request_with_citation_check(prepared, provider));
  explainer::SpotExplanation explanation =
      explainer::new_spot_explanation(prepared, std::move(reply), now_utc());
  if (auto saved = persistence::save_spot_explanation(database, explanation); !saved) {
    return Error{explainer::format_explainer_error(
        explainer::ExplainerError::persistence(saved.error().message))};
  }
  return explanation;
}

void discard_cached_explanation(persistence::Database& database, std::string_view fingerprint,
                                explainer::ExplanationLang lang) {
  if (auto deleted = persistence::delete_cached_explanation(database, fingerprint, lang);
      !deleted) {
    VX_WARN(kCommandTarget, "regenerate: cache delete failed for fingerprint {} lang {}: {}",
            fingerprint, explainer::explanation_lang_text(lang), deleted.error().message);
  }
}

Result<explainer::SpotExplanation> explain_spot(const analysis::DecisionComparison& decision,
                                                explainer::ExplanationLang lang,
                                                explainer::ExplanationProvider& provider,
                                                persistence::Database& database) {
  VX_TRY(explainer::PreparedExplanation prepared, explainer::prepare_explanation(decision, lang));
  return explain_prepared(database, prepared, provider);
}

Result<analysis::DecisionComparison> find_analysed_decision(persistence::Database& database,
                                                            std::string_view imported_hand_id,
                                                            std::uint64_t decision_index) {
  auto stored = persistence::load_analysis_status(database, imported_hand_id);
  if (!stored) return Error{fmt::format("load analysis status: {}", stored.error().message)};
  // These are two distinct failures: the read itself failed, or the hand has no stored row. The id
  // is clipped and quoted in the message.
  if (!*stored)
    return Error{
        fmt::format("no analysis result for hand {}", json::clip_quoted_value(imported_hand_id))};
  const analysis::AnalysisResult* result = analysis::status_result(**stored);
  // A stored status that carries no result fails here rather than yielding an empty list of
  // decisions.
  if (!result) return Error{"analysis is not in a terminal state yet"};
  for (const analysis::DecisionComparison& comparison : result->decisions) {
    // Returns a copy of the first match found in a linear scan over the compared decisions.
    if (comparison.decision.decision_index == decision_index) return comparison;
  }
  return Error{fmt::format("decision_index {} not found in analysis result for hand {}",
                           decision_index, json::clip_quoted_value(imported_hand_id))};
}

Result<explainer::SpotExplanation> get_spot_explanation(persistence::Database& database,
                                                        const SpotExplanationRequest& request,
                                                        std::string_view explainer_base) {
  VX_TRY(explainer::ExplanationLang lang, parse_explanation_lang(request.lang));
  VX_TRY(analysis::DecisionComparison decision,
         find_analysed_decision(database, request.imported_hand_id, request.decision_index));
  // The fingerprint is computed from the decision here, and the row is deleted before the client
  // is built, so a failed client creation still leaves the row deleted.
  if (request.force_refresh) {
    discard_cached_explanation(database, explainer::compute_explanation_fingerprint(decision),
                               lang);
  }
  VX_TRY(explainer::CloudExplanationProvider provider,
         explainer::new_cloud_explainer_client(explainer_base));
  return explain_spot(decision, lang, provider, database);
}

}  // namespace veltraxin::commands
