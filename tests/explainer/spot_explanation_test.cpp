/*
 * Checks the JSON forms of a stored explanation and of the cloud response. The tests cover which
 * language spellings read and that every explanation key is required. They also check that the
 * token count must fit in 32 unsigned bits and that the response also reads as a two-element
 * array. Finally, the writers must keep a fixed key order and reproduce the text they read.
 * text_outcome yields "ok" or the reader's error text, which the tests match by prefix.
 */
#include "explainer/spot_explanation.h"

#include <gtest/gtest.h>

#include "support/json_outcomes.h"

namespace veltraxin::explainer {
namespace {

using testing::text_outcome;

const std::string kExplanation =
    R"({"exact_fingerprint":"f","lang":"es","narrative":"n","citations":[{"metric_label":"l",)"
    R"("value_verbatim":"1.0%"}],"provider":"anthropic","model":"m","token_count":7,)"
    R"("created_at":"2024-05-01T10:00:00Z"})";

// Replaces only the first occurrence, and each pattern used below appears once in kExplanation.
std::string with(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// The language reads from its exact lowercase string, or from an object holding just that key with
// a null value. Upper case, other names, non-null values, two keys, numbers, null and arrays all
// fail, and a number's error mentions "expected value".
TEST(ExplanationForms, TheLanguageReadsAsItsTwoNamesOnly) {
  struct Case {
    std::string lang;
    bool reads;
  };
  const std::vector<Case> cases{
      {R"("en")", true},          {R"("es")", true},        {R"({"en":null})", true},
      {R"("EN")", false},         {R"("fr")", false},       {R"({"en":1})", false},
      {R"({"en":null,"es":null})", false},                  {"1", false},
      {"null", false},            {"[]", false},
  };
  for (const Case& c : cases) {
    std::string outcome = text_outcome<SpotExplanation>(with(kExplanation, R"("es")", c.lang));
    EXPECT_EQ(outcome == "ok", c.reads) << c.lang << ": " << outcome;
  }
  EXPECT_NE(text_outcome<SpotExplanation>(with(kExplanation, R"("es")", "1")).find("expected value"),
            std::string::npos);
}

// Counts up to 4294967295 read; 4294967296 and negatives fail. An empty citation list is accepted,
// but a dropped key is reported by name.
TEST(ExplanationForms, EveryKeyOfAnExplanationIsRequiredAndTheCountIs32Bits) {
  EXPECT_EQ(text_outcome<SpotExplanation>(kExplanation), "ok");
  EXPECT_EQ(text_outcome<SpotExplanation>(with(kExplanation, R"("token_count":7,)", "")).rfind(
                "missing field `token_count`", 0),
            0u);
  EXPECT_NE(text_outcome<SpotExplanation>(with(kExplanation, "7", "-1")), "ok");
  EXPECT_NE(text_outcome<SpotExplanation>(with(kExplanation, "7", "4294967296")), "ok");
  EXPECT_EQ(text_outcome<SpotExplanation>(with(kExplanation, "7", "4294967295")), "ok");
  EXPECT_EQ(text_outcome<SpotExplanation>(with(
                kExplanation, R"([{"metric_label":"l","value_verbatim":"1.0%"}])", "[]")),
            "ok");
}

// Unknown keys such as "x" are ignored. The array form is positional, with the explanation first
// and cache_hit second, and a one-element array fails with a length error.
TEST(ExplanationForms, TheCloudResponseNeedsBothKeysInEitherForm) {
  const std::string response = R"({"explanation":)" + kExplanation + R"(,"cache_hit":true,"x":1})";
  EXPECT_EQ(text_outcome<CloudResponse>(response), "ok");
  EXPECT_EQ(text_outcome<CloudResponse>(with(response, R"(,"cache_hit":true)", ""))
                .rfind("missing field `cache_hit`", 0),
            0u);
  EXPECT_EQ(text_outcome<CloudResponse>("[" + kExplanation + ",false]"), "ok");
  EXPECT_EQ(text_outcome<CloudResponse>("[" + kExplanation + "]")
                .rfind("invalid length 1, expected struct CloudResponse with 2 elements", 0),
            0u);
  auto parsed = parse_cloud_response_json(response);
  ASSERT_TRUE(parsed.ok());
  EXPECT_TRUE(parsed->cache_hit);
  EXPECT_EQ(parsed->explanation.lang, ExplanationLang::Es);
}

// The explanation writer reproduces kExplanation exactly, so its keys keep their declared order
// instead of being sorted. Citations also read from two-element arrays, and the request writer
// escapes the newline in the user prompt.
TEST(ExplanationForms, WritersKeepTheirKeyOrderAndReadBack) {
  auto read = read_spot_explanation_json(kExplanation);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(write_spot_explanation_json(*read), kExplanation);
  EXPECT_EQ(write_explanation_wrapper_json(*read), R"({"explanation":)" + kExplanation + "}");
  EXPECT_EQ(write_citations_json({}), "[]");
  EXPECT_TRUE(parse_citation_list_json("[]")->empty());
  EXPECT_EQ(*parse_citation_list_json(R"([["a","b"]])"), (std::vector<Citation>{{"a", "b"}}));
  ExplanationRequest request{"fp", ExplanationLang::Es, {{"l", "v"}}, "sys", "user\n"};
  EXPECT_EQ(write_explainer_request_json(request),
            R"({"exact_fingerprint":"fp","lang":"es","citations":[{"metric_label":"l",)"
            R"("value_verbatim":"v"}],"system_prompt":"sys","user_prompt":"user\n"})");
}

}  // namespace
}  // namespace veltraxin::explainer
