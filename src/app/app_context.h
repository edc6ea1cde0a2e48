#pragma once
// The application context: the main window's configuration and the embedded
// page assets that `veltraxin serve` hands to the browser.

#include "core/result.h"

#include <map>
#include <string>

namespace veltraxin::app {

inline constexpr std::string_view kExplainerServiceUrl = "https://api.veltraxin.com";

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title = "Veltraxin — GTO Solver";
  int width = 1440;
  int height = 960;
  int min_width = 1024;
  int min_height = 768;
};

struct EmbeddedAsset {
  std::string content_type;
  std::string body;
};

struct AppContext {
  WindowConfig window;
  // The page may load scripts, styles (inline ones too), images (data URLs
  // too) and fonts only from its own origin, and connect only to itself, the
  // explanation service and the publishing platform.
  std::string content_security_policy;
  std::map<std::string, EmbeddedAsset> assets;  // by path, "/index.html"
};

AppContext generate_context();

// Builds the context on a thread of its own with an 8 MiB stack, waiting for
// it; fails with "unable to create thread with 8MiB stack" when the thread
// cannot be made.
Result<AppContext> generate_context_on_large_stack();

}  // namespace veltraxin::app
