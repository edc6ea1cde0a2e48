#pragma once
// The spot explanation command's pieces around the explainer: the language
// argument, the cache in the database, and the forced refresh.

#include <string_view>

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

}  // namespace veltraxin::commands
