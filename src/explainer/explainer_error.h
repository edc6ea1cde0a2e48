#pragma once
// How an explanation fails, and the one-line texts the page shows for it.

#include <string>
#include <vector>

#include "core/result.h"
#include "explainer/spot_explanation.h"

namespace veltraxin::explainer {

// The explanation service's failure. Its text form is what the page finally
// shows, so the provider hands it on as an Error carrying that text.
struct CloudError {
  enum class Kind { Network, RateLimited, QuotaExceeded, Provider };
  Kind kind;
  std::string detail;  // Network and Provider only

  // "network:{}", "ratelimit:try-later", "quota:exceeded", "provider:{}".
  std::string text() const;
  Error to_error() const { return Error{text()}; }
};

struct ExplainerError {
  enum class Kind { Cloud, Validation, Persistence, Unscorable };
  Kind kind;
  // Cloud: the provider's text form; Persistence: the store's text.
  std::string text;
  // Validation: the last reply and the citations it did not quote.
  std::string narrative;
  std::vector<Citation> missing;

  static ExplainerError cloud(const Error& provider_error);
  static ExplainerError validation(std::string narrative, std::vector<Citation> missing);
  static ExplainerError persistence(std::string store_error);
  static ExplainerError unscorable();
};

// Cloud: the provider's text; "validation:" and the missing labels joined by
// ","; "persistence:" and the store's text; "unscorable". The narrative of a
// validation failure is not part of it.
std::string format_explainer_error(ExplainerError error);

}  // namespace veltraxin::explainer
