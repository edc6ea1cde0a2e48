/*
 * Drives the cloud explainer client against a local fake service that records each request and
 * answers with a chosen status and body. The tests cover the request path, body and headers, and
 * how base URLs are normalised. They also cover the text each failure status maps to, clipping of
 * quoted service messages, the 4 MiB reply cap, and refusal of plain http to non-loopback hosts.
 * Each failure surfaces as a message whose prefix names its kind, such as "network:" or
 * "provider:".
 */
#include "explainer/cloud_provider.h"

#include <gtest/gtest.h>

#include "explainer/prompts.h"
#include "support/fake_cloud_service.h"

namespace veltraxin::explainer {
namespace {

// A successful body holds the explanation object plus a cache_hit flag. Only narrative, model and
// token_count are checked below.
const std::string kReply =
    R"({"explanation":{"exact_fingerprint":"f","lang":"en","narrative":"It cost 12.3%.",)"
    R"("citations":[],"provider":"p","model":"claude-x","token_count":42,)"
    R"("created_at":"2024-05-01T10:00:00Z"},"cache_hit":true})";

ExplanationRequest sample_request() {
  return ExplanationRequest{"fp", ExplanationLang::En, {{"EV loss vs best", "-1.5 mBB/100"}},
                            std::string(EXPLAINER_SYSTEM_PROMPT), "user prompt"};
}

TEST(CloudProvider, PostsTheRequestBodyToTheExplanationsPath) {
  testing::FakeCloudService service;
  service.answer("/v1/explanations", 200, kReply);
  // Trailing slashes are stripped from the base, so appending "//" still yields the bare service
  // base, and the path joins with a single slash.
  auto provider = new_cloud_explainer_client(service.base() + "//");
  ASSERT_TRUE(provider.ok());
  EXPECT_EQ(provider->base_url(), service.base());
  auto reply = provider->request_explanation(sample_request());
  ASSERT_TRUE(reply.ok()) << reply.error().message;
  EXPECT_EQ(reply->narrative, "It cost 12.3%.");
  EXPECT_EQ(reply->model, "claude-x");
  EXPECT_EQ(reply->token_count, 42u);

  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/v1/explanations");
  EXPECT_EQ(seen[0].body, write_explainer_request_json(sample_request()));
  // Pins the body's key order: exact_fingerprint, then lang, then citations as objects. A sorted
  // canonical writer would instead put citations first.
  EXPECT_EQ(seen[0].body.rfind(R"({"exact_fingerprint":"fp","lang":"en","citations":[{)", 0), 0u);
  EXPECT_EQ(seen[0].header("User-Agent"), "veltraxin-desktop/0.13.2");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
}

// For 502 and 503, a JSON body with a string "error" contributes just that string. Any other body
// is quoted raw after the status. A 502 becomes a network error and other statuses become provider
// errors, while 429 and 402 map to fixed texts whatever the body holds. A 200 whose body fails to
// decode gives "provider:decode response: " followed by the decoder's message.
TEST(CloudProvider, StatusesMapToTheirErrorTexts) {
  struct Case {
    int status;
    std::string body;
    std::string error;  // a prefix of the text
  };
  const std::vector<Case> cases{
      {502, R"({"error":"M"})", "network:M"},
      {503, R"({"error":"M"})", "provider:503: M"},
      {500, "<html>down</html>", "provider:500: <html>down</html>"},
      {500, R"({"error":3})", R"(provider:500: {"error":3})"},
      {418, "", "provider:418: "},
      {429, R"({"error":"slow down"})", "ratelimit:try-later"},
      {402, "anything", "quota:exceeded"},
      {200, R"("x")", "provider:decode response: invalid type: string \"x\""},
      {200, "not json", "provider:decode response: "},
      {200, R"({"explanation":{"narrative":"n"},"cache_hit":false})",
       "provider:decode response: missing field `exact_fingerprint`"},
  };
  for (const Case& c : cases) {
    testing::FakeCloudService service;
    service.answer("/v1/explanations", c.status, c.body);
    auto provider = new_cloud_explainer_client(service.base());
    ASSERT_TRUE(provider.ok());
    auto reply = provider->request_explanation(sample_request());
    ASSERT_FALSE(reply.ok()) << c.status << " " << c.body;
    EXPECT_EQ(reply.error().message.rfind(c.error, 0), 0u) << reply.error().message;
    // Only these four statuses are compared in full; the rest are checked by prefix.
    if (c.status == 502 || c.status == 503 || c.status == 429 || c.status == 402) {
      EXPECT_EQ(reply.error().message, c.error);
    }
  }
}

// Quoted service text longer than 200 bytes is cut to 200 and ends with an ellipsis, whether it
// came from the error field or from a raw body. A body over 4 MiB is refused as a network error
// instead of being quoted.
TEST(CloudProvider, TheServicesTextIsQuotedClippedAndItsReplyCapped) {
  const std::string long_text(5'000, 'z');
  const std::string clipped = std::string(200, 'z') + "\u2026";
  struct Case {
    int status;
    std::string body;
    std::string error;
  };
  const std::vector<Case> cases{
      {502, R"({"error":")" + long_text + "\"}", "network:" + clipped},
      {503, R"({"error":")" + long_text + "\"}", "provider:503: " + clipped},
      {500, long_text, "provider:500: " + clipped},
      {500, std::string(5'000'000, 'z'), "network:reply larger than 4 MiB"},
  };
  for (const Case& c : cases) {
    testing::FakeCloudService service;
    service.answer("/v1/explanations", c.status, c.body);
    auto provider = new_cloud_explainer_client(service.base());
    ASSERT_TRUE(provider.ok());
    auto reply = provider->request_explanation(sample_request());
    ASSERT_FALSE(reply.ok()) << c.status;
    EXPECT_EQ(reply.error().message, c.error) << c.status;
  }

  // An endless body can never be read in full, so this passes only if the 4 MiB cap stops the read
  // while the body is still arriving.
  testing::FakeCloudService endless;
  endless.stream_endlessly("/v1/explanations", 200);
  auto provider = new_cloud_explainer_client(endless.base());
  ASSERT_TRUE(provider.ok());
  auto reply = provider->request_explanation(sample_request());
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().message, "network:reply larger than 4 MiB");
}

// An empty or slash-only base selects the built-in https service. A non-loopback http base still
// builds a client, but the first request fails, and the message shows the base without its
// trailing slash.
TEST(CloudProvider, AnEmptyBaseIsTheBuiltInServiceAndPlainHttpElsewhereIsRefused) {
  EXPECT_EQ(new_cloud_explainer_client("")->base_url(), DEFAULT_EXPLAINER_API_BASE);
  EXPECT_EQ(new_cloud_explainer_client("/")->base_url(), DEFAULT_EXPLAINER_API_BASE);
  EXPECT_EQ(std::string(DEFAULT_EXPLAINER_API_BASE).rfind("https://", 0), 0u);

  auto provider = new_cloud_explainer_client("http://explain.example.com/");
  ASSERT_TRUE(provider.ok());
  auto reply = provider->request_explanation(sample_request());
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().message,
            "network:plain http is allowed only for loopback hosts: http://explain.example.com");

  // The fake service lives only inside the inner scope, to obtain a port that then has nothing
  // listening, so connecting to it fails with a "network:" error.
  int closed_port = 0;
  {
    testing::FakeCloudService gone;
    closed_port = gone.port();
  }
  auto unreachable = new_cloud_explainer_client("http://127.0.0.1:" + std::to_string(closed_port));
  auto failed = unreachable->request_explanation(sample_request());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message.rfind("network:", 0), 0u);
}

}  // namespace
}  // namespace veltraxin::explainer
