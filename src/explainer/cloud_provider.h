#pragma once
// The explanation service: the one part of the explainer that talks to the
// network. One POST per attempt to "{base}/v1/explanations" with the request
// body, its answer mapped to the reply's text, model and token count, or to a
// CloudError whose text form the page shows. Retries (for replies that miss a
// citation) are the orchestrator's; a failed exchange is never retried here.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/http_client.h"
#include "core/result.h"
#include "explainer/spot_explanation.h"

namespace veltraxin::explainer {

// The maker's explanation service; no setting changes it.
inline constexpr std::string_view DEFAULT_EXPLAINER_API_BASE = "https://api.veltraxin.com";
inline constexpr std::string_view kExplainerUserAgent = "veltraxin-desktop/0.13.2";

struct ExplanationReply {
  std::string narrative;
  std::string model;
  std::uint32_t token_count = 0;
};

// The interface the orchestrator depends on. A failure's message is the text
// form of its CloudError ("network:…", "provider:…", …).
class ExplanationProvider {
 public:
  virtual ~ExplanationProvider() = default;
  virtual Result<ExplanationReply> request_explanation(const ExplanationRequest& request) = 0;
};

class CloudExplanationProvider final : public ExplanationProvider {
 public:
  Result<ExplanationReply> request_explanation(const ExplanationRequest& request) override;
  const std::string& base_url() const { return base_url_; }

 private:
  friend Result<CloudExplanationProvider> new_cloud_explainer_client(std::string_view base_url);
  CloudExplanationProvider(std::string base_url, http::Client client)
      : base_url_(std::move(base_url)), client_(std::move(client)) {}
  std::string base_url_;  // no trailing "/"
  http::Client client_;
};

// Trailing "/" removed; an empty base means DEFAULT_EXPLAINER_API_BASE. The
// client carries the user agent and the 30-second time-out; when it cannot be
// built the call fails with "network:HTTP client could not be created" and no
// request is ever sent without its time-out.
Result<CloudExplanationProvider> new_cloud_explainer_client(std::string_view base_url);

}  // namespace veltraxin::explainer
