/*
 * Produces the one-line failure texts the page shows. `CloudError::text` prefixes each service
 * failure kind. `ExplainerError`'s factories fill only the fields that belong to their kind, and
 * `format_explainer_error` turns any of them into its final string.
 */
#include "explainer/explainer_error.h"

namespace veltraxin::explainer {

std::string CloudError::text() const {
  switch (kind) {
    case Kind::Network:
      return "network:" + detail;
    case Kind::RateLimited:
      return "ratelimit:try-later";
    case Kind::QuotaExceeded:
      return "quota:exceeded";
    case Kind::Provider:
      return "provider:" + detail;
  }
  // Reached only by a kind value outside the named enumerators.
  return "provider:" + detail;
}

// The provider's message is already a `CloudError` text, so it is stored as it is.
ExplainerError ExplainerError::cloud(const Error& provider_error) {
  return ExplainerError{Kind::Cloud, provider_error.message, {}, {}};
}

ExplainerError ExplainerError::validation(std::string narrative, std::vector<Citation> missing) {
  return ExplainerError{Kind::Validation, {}, std::move(narrative), std::move(missing)};
}

ExplainerError ExplainerError::persistence(std::string store_error) {
  return ExplainerError{Kind::Persistence, std::move(store_error), {}, {}};
}

ExplainerError ExplainerError::unscorable() {
  return ExplainerError{Kind::Unscorable, {}, {}, {}};
}

// Example: missing citations labelled X and Y give "validation:X,Y". With none missing it is just
// "validation:".
std::string format_explainer_error(ExplainerError error) {
  switch (error.kind) {
    case ExplainerError::Kind::Cloud:
      return std::move(error.text);
    case ExplainerError::Kind::Validation: {
      std::string out = "validation:";
      for (std::size_t i = 0; i < error.missing.size(); ++i) {
        if (i > 0) out += ',';
        out += error.missing[i].metric_label;
      }
      return out;
    }
    case ExplainerError::Kind::Persistence:
      return "persistence:" + error.text;
    case ExplainerError::Kind::Unscorable:
      return "unscorable";
  }
  return "unscorable";
}

}  // namespace veltraxin::explainer
