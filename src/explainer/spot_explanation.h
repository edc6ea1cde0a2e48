#pragma once
// The records of a spot explanation: the language, the solver numbers the text
// must quote (citations), the explanation itself, and the JSON exchanged with
// the explanation service. Each record's JSON form is declared once, below.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "json/record.h"

namespace veltraxin::explainer {

enum class ExplanationLang : std::uint8_t { En, Es };

// "en" or "es".
std::string_view explanation_lang_text(ExplanationLang lang);

// One line of solver data: `value_verbatim` is the exact text the narrative
// must contain.
struct Citation {
  std::string metric_label;
  std::string value_verbatim;

  bool operator==(const Citation&) const = default;
};

struct SpotExplanation {
  std::string exact_fingerprint;  // the explanation fingerprint of the decision
  ExplanationLang lang = ExplanationLang::En;
  std::string narrative;
  std::vector<Citation> citations;
  std::string provider;
  std::string model;
  std::uint32_t token_count = 0;
  Timestamp created_at{};

  bool operator==(const SpotExplanation&) const = default;
};

// The service's success body.
struct CloudResponse {
  SpotExplanation explanation;
  bool cache_hit = false;
};

// The request body, written only.
struct ExplanationRequest {
  std::string exact_fingerprint;
  ExplanationLang lang = ExplanationLang::En;
  std::vector<Citation> citations;
  std::string system_prompt;
  std::string user_prompt;
};

// The `citations_json` column: a compact JSON array of citation objects.
std::string write_citations_json(const std::vector<Citation>& citations);
Result<std::vector<Citation>> parse_citation_list_json(std::string_view text);

std::string write_spot_explanation_json(const SpotExplanation& explanation);
Result<SpotExplanation> read_spot_explanation_json(std::string_view text);
std::string write_explainer_request_json(const ExplanationRequest& request);
Result<CloudResponse> parse_cloud_response_json(std::string_view body);

// The answer of `get_spot_explanation`: {"explanation": <the record>}.
std::string write_explanation_wrapper_json(const SpotExplanation& explanation);

}  // namespace veltraxin::explainer

namespace veltraxin::json {

template <>
struct EnumForm<explainer::ExplanationLang> {
  static constexpr std::array<std::string_view, 2> names{"en", "es"};
};

template <>
struct RecordForm<explainer::Citation> {
  static constexpr std::string_view name = "Citation";
  static constexpr auto fields =
      std::make_tuple(required("metric_label", &explainer::Citation::metric_label),
                      required("value_verbatim", &explainer::Citation::value_verbatim));
};

template <>
struct RecordForm<explainer::SpotExplanation> {
  using R = explainer::SpotExplanation;
  static constexpr std::string_view name = "SpotExplanation";
  static constexpr auto fields = std::make_tuple(
      required("exact_fingerprint", &R::exact_fingerprint), required("lang", &R::lang),
      required("narrative", &R::narrative), required("citations", &R::citations),
      required("provider", &R::provider), required("model", &R::model),
      required("token_count", &R::token_count), required("created_at", &R::created_at));
};

template <>
struct RecordForm<explainer::CloudResponse> {
  static constexpr std::string_view name = "CloudResponse";
  static constexpr auto fields =
      std::make_tuple(required("explanation", &explainer::CloudResponse::explanation),
                      required("cache_hit", &explainer::CloudResponse::cache_hit));
};

template <>
struct RecordForm<explainer::ExplanationRequest> {
  using R = explainer::ExplanationRequest;
  static constexpr std::string_view name = "ExplanationRequest";
  static constexpr auto fields = std::make_tuple(
      required("exact_fingerprint", &R::exact_fingerprint), required("lang", &R::lang),
      required("citations", &R::citations), required("system_prompt", &R::system_prompt),
      required("user_prompt", &R::user_prompt));
};

}  // namespace veltraxin::json
