/*
 * Thin wrappers that move each explanation record to and from JSON through the enum and record
 * forms declared with the types, so field names live in one place. Readers return a Result with
 * the parser's error.
 */
#include "explainer/spot_explanation.h"

namespace veltraxin::explainer {

std::string_view explanation_lang_text(ExplanationLang lang) {
  // Maps the enum through its declared names, giving "en" or "es".
  return json::EnumKind<ExplanationLang>::name_of(lang);
}

std::string write_citations_json(const std::vector<Citation>& citations) {
  return json::to_text(citations);
}

Result<std::vector<Citation>> parse_citation_list_json(std::string_view text) {
  return json::from_text<std::vector<Citation>>(text);
}

std::string write_spot_explanation_json(const SpotExplanation& explanation) {
  return json::to_text(explanation);
}

Result<SpotExplanation> read_spot_explanation_json(std::string_view text) {
  return json::from_text<SpotExplanation>(text);
}

std::string write_explainer_request_json(const ExplanationRequest& request) {
  return json::to_text(request);
}

Result<CloudResponse> parse_cloud_response_json(std::string_view body) {
  return json::from_bytes<CloudResponse>(body);
}

std::string write_explanation_wrapper_json(const SpotExplanation& explanation) {
  // The record's own JSON is spliced in unchanged, so the inner text matches
  // write_spot_explanation_json exactly.
  return "{\"explanation\":" + write_spot_explanation_json(explanation) + "}";
}

}  // namespace veltraxin::explainer
