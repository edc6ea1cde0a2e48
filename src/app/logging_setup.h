#pragma once
// Process-wide logger configuration from the environment:
//   VELTRAXIN_LOG        filter, a level or `target=level` pairs ("info" when unset)
//   VELTRAXIN_LOG_STYLE  colour of the stderr output: auto, always or never

#include <optional>
#include <string>

namespace veltraxin::app {

struct LogSettings {
  std::optional<std::string> filter;
  std::optional<std::string> style;
};

LogSettings log_settings_from_environment();

// Installs the logger once per process; a second call changes nothing.
void init_logging(const LogSettings& settings);

}  // namespace veltraxin::app
