#pragma once
// The local cache of spot explanations: one row of `spot_explanations` per
// explanation fingerprint and language, replaced by a newer explanation and
// never expiring.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "explainer/spot_explanation.h"
#include "persistence/db.h"
#include "persistence/statement.h"

namespace veltraxin::persistence {

// The row of the lookup's SELECT as a record. The language must be exactly
// "en" or "es" and the citations a JSON array of citations (else a conversion
// error of that column); a `created_at` that does not parse reads as now.
Result<explainer::SpotExplanation> read_explanation_row(const Statement& row);

Result<std::optional<explainer::SpotExplanation>> load_cached_explanation(
    Database& database, std::string_view exact_fingerprint, explainer::ExplanationLang lang);

// INSERT OR REPLACE of the eight columns; `citations_json` is stored as given
// and `created_at` is the record's own time.
Status insert_cached_explanation_row(Database& database,
                                     const explainer::SpotExplanation& explanation,
                                     const std::string& citations_json);

Status delete_cached_explanation(Database& database, std::string_view exact_fingerprint,
                                 explainer::ExplanationLang lang);

// Writes the citations as a JSON array and stores the row.
Status save_spot_explanation(Database& database, const explainer::SpotExplanation& explanation);

}  // namespace veltraxin::persistence
