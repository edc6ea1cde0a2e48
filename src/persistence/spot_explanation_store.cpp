/*
 * Stores and reads cached spot explanations in spot_explanations, keyed by exact fingerprint and
 * language. Writes bind the language as its text tag and the citations as JSON text. The reader
 * undoes both by column position, matching the select list in load_cached_explanation, and fails
 * with a conversion error naming the column when the tag or the citation JSON does not parse.
 */
#include "persistence/spot_explanation_store.h"

#include <fmt/format.h>

#include "persistence/row_queries.h"
#include "persistence/stored_timestamp.h"

namespace veltraxin::persistence {

namespace {

using explainer::ExplanationLang;
using explainer::SpotExplanation;

// The same tag text is bound by the lookup, the insert and the delete, so a row written under one
// language is found and removed under that same language.
SqlValue lang_value(ExplanationLang lang) {
  return sql_text(std::string(explainer::explanation_lang_text(lang)));
}

}  // namespace

// Columns are read by position in the select-list order 0 fingerprint, 1 lang, 2 narrative, 3
// citations_json, 4 provider, 5 model, 6 token_count, 7 created_at. The two fields that can fail
// to convert are checked before the plain text copies.
Result<SpotExplanation> read_explanation_row(const Statement& row) {
  SpotExplanation out;
  auto lang_text = row.text(1);
  if (!lang_text) return lang_text.error();
  const std::string& lang = *lang_text;
  // The match is exact and case-sensitive, so a stored "EN" or "fr" is an error of column 1 rather
  // than a default.
  if (lang == "en") {
    out.lang = ExplanationLang::En;
  } else if (lang == "es") {
    out.lang = ExplanationLang::Es;
  } else {
    return conversion_error(StorageClass::Text, 1, fmt::format("unknown lang tag {}", lang));
  }
  VX_TRY(std::string citations_json, row.text(3));
  auto citations = explainer::parse_citation_list_json(citations_json);
  // The parser's own message is kept as the detail after the column index.
  if (!citations) return conversion_error(StorageClass::Text, 3, citations.error().message);
  out.citations = std::move(*citations);
  VX_TRY(std::string created_at, row.text(7));
  out.created_at = parse_stored_timestamp(created_at);
  VX_TRY(out.exact_fingerprint, row.text(0));
  VX_TRY(out.narrative, row.text(2));
  VX_TRY(out.provider, row.text(4));
  VX_TRY(out.model, row.text(5));
  // The count goes through uint64 first, so a stored -1 becomes 4294967295 and a stored 4294967297
  // becomes 1.
  VX_TRY(std::int64_t token_count, row.int64(6));
  // Held as 32 bits; a larger stored count keeps its low 32 bits.
  out.token_count = static_cast<std::uint32_t>(static_cast<std::uint64_t>(token_count));
  return out;
}

Result<std::optional<SpotExplanation>> load_cached_explanation(Database& database,
                                                               std::string_view exact_fingerprint,
                                                               ExplanationLang lang) {
  // LIMIT 1 stops after the first matching row; both key parts are bound, never spliced into the
  // SQL text.
  return load_one<SpotExplanation>(
      database,
      "SELECT exact_fingerprint, lang, narrative, citations_json, provider, model, token_count, "
      "created_at FROM spot_explanations WHERE exact_fingerprint = ?1 AND lang = ?2 LIMIT 1",
      {sql_text(std::string(exact_fingerprint)), lang_value(lang)}, read_explanation_row);
}

Status insert_cached_explanation_row(Database& database, const SpotExplanation& explanation,
                                     const std::string& citations_json) {
  return without_count(run_write(
      database,
      "INSERT OR REPLACE INTO spot_explanations (exact_fingerprint, lang, narrative, "
      "citations_json, provider, model, token_count, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
      "?7, ?8)",
      [&] {
        // A 32-bit token count always fits the int64 column. The stored created_at is the
        // explanation's own time, not the moment of writing.
        return std::vector<SqlValue>{sql_text(explanation.exact_fingerprint),
                                     lang_value(explanation.lang),
                                     sql_text(explanation.narrative),
                                     sql_text(citations_json),
                                     sql_text(explanation.provider),
                                     sql_text(explanation.model),
                                     static_cast<std::int64_t>(explanation.token_count),
                                     sql_text(format_stored_timestamp(explanation.created_at))};
      }));
}

Status delete_cached_explanation(Database& database, std::string_view exact_fingerprint,
                                 ExplanationLang lang) {
  return without_count(run_write(
      database, "DELETE FROM spot_explanations WHERE exact_fingerprint = ?1 AND lang = ?2", [&] {
        return std::vector<SqlValue>{sql_text(std::string(exact_fingerprint)), lang_value(lang)};
      }));
}

// This is the only path here that produces citation JSON; insert_cached_explanation_row stores
// whatever text it is handed.
Status save_spot_explanation(Database& database, const SpotExplanation& explanation) {
  // Writing a list of text pairs as JSON cannot fail, so "serialise citations:
  // {}" has no path that reaches it.
  return insert_cached_explanation_row(database, explanation,
                                       explainer::write_citations_json(explanation.citations));
}

}  // namespace veltraxin::persistence
