/*
 * Sends explanation requests to the service and turns every outcome into either a reply or the
 * text form of a `CloudError`. `new_cloud_explainer_client` normalises the base URL and builds the
 * HTTP client. Each `request_explanation` call checks the destination, sends one POST, then maps
 * transport failures, non-2xx statuses and undecodable bodies to error kinds.
 */
#include "explainer/cloud_provider.h"

#include <fmt/format.h>

#include "explainer/explainer_error.h"
#include "json/messages.h"
#include "plexon_publish/api_error.h"

namespace veltraxin::explainer {

namespace {

constexpr std::string_view kExplanationsPath = "/v1/explanations";

// An error body's message: the ApiError's `error` when the body is one, else the
// raw body text (HTML, other JSON, nothing), clipped as any quoted value from
// outside.
std::string error_message(const std::string& body) {
  // Falls back to the raw body whenever it does not decode as an ApiError.
  auto api_error = json::from_bytes<plexon_publish::ApiError>(body);
  return json::clip_quoted_value(api_error ? api_error->error : body);
}

// Example: status 500 with the ApiError message "boom" gives "provider:500: boom" once shown
// through `text()`. For 429 and 402 the body's message is dropped.
CloudError refusal(long status, const std::string& body) {
  std::string message = error_message(body);
  switch (status) {
    case 502:
      return CloudError{CloudError::Kind::Network, std::move(message)};
    case 429:
      return CloudError{CloudError::Kind::RateLimited, {}};
    case 402:
      return CloudError{CloudError::Kind::QuotaExceeded, {}};
    default:
      return CloudError{CloudError::Kind::Provider, fmt::format("{}: {}", status, message)};
  }
}

}  // namespace

Result<CloudExplanationProvider> new_cloud_explainer_client(std::string_view base_url) {
  while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
  if (base_url.empty()) base_url = DEFAULT_EXPLAINER_API_BASE;
  auto client = http::Client::create(
      http::ClientOptions{std::chrono::seconds(30), std::string(kExplainerUserAgent)});
  if (!client) return CloudError{CloudError::Kind::Network, client.error().message}.to_error();
  return CloudExplanationProvider(std::string(base_url), std::move(*client));
}

Result<ExplanationReply> CloudExplanationProvider::request_explanation(
    const ExplanationRequest& request) {
  // Concatenation alone is enough here because the constructor's base never ends in "/".
  const std::string url = base_url_ + std::string(kExplanationsPath);
  // Checked before anything is sent; a refused destination is reported as a network failure.
  if (auto allowed = http::check_secure_destination(url, base_url_); !allowed)
    return CloudError{CloudError::Kind::Network, allowed.error().message}.to_error();
  auto response = client_.post_json(url, write_explainer_request_json(request));
  if (!response) return CloudError{CloudError::Kind::Network, response.error().message}.to_error();
  // Only 2xx counts as success; redirects and others go through `refusal`.
  if (response->status < 200 || response->status > 299)
    return refusal(response->status, response->body).to_error();
  auto decoded = parse_cloud_response_json(response->body);
  if (!decoded) {
    // A 2xx body that does not decode is the provider's fault, not the network's.
    return CloudError{CloudError::Kind::Provider, "decode response: " + decoded.error().message}
        .to_error();
  }
  SpotExplanation& explanation = decoded->explanation;
  // Only the narrative, model and token count are kept from the decoded explanation.
  return ExplanationReply{std::move(explanation.narrative), std::move(explanation.model),
                          explanation.token_count};
}

}  // namespace veltraxin::explainer
