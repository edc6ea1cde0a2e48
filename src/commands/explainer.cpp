#include "commands/explainer.h"

#include <fmt/format.h>

#include "core/log.h"
#include "persistence/spot_explanation_store.h"

namespace veltraxin::commands {

namespace {
constexpr const char* kOrchestratorTarget = "veltraxin_lib::explainer::orchestrator";
constexpr const char* kCommandTarget = "veltraxin_lib::commands::explainer";
}  // namespace

Result<explainer::ExplanationLang> parse_explanation_lang(std::string_view text) {
  if (text == "en") return explainer::ExplanationLang::En;
  if (text == "es") return explainer::ExplanationLang::Es;
  return Error{fmt::format("unsupported lang '{}'; expected 'en' or 'es'", text)};
}

Result<explainer::SpotExplanation> explain_prepared(persistence::Database& database,
                                                    const explainer::PreparedExplanation& prepared,
                                                    explainer::ExplanationProvider& provider) {
  auto cached = persistence::load_cached_explanation(database, prepared.fingerprint, prepared.lang);
  if (!cached) {
    VX_WARN(kOrchestratorTarget, "spot_explanations cache read failed (treating as miss): {}",
            cached.error().message);
  } else if (*cached) {
    return std::move(**cached);
  }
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
  if (auto deleted = persistence::delete_cached_explanation(database, fingerprint, lang); !deleted) {
    VX_WARN(kCommandTarget, "regenerate: cache delete failed for fingerprint {} lang {}: {}",
            fingerprint, explainer::explanation_lang_text(lang), deleted.error().message);
  }
}

}  // namespace veltraxin::commands
