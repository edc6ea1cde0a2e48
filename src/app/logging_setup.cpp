#include "app/logging_setup.h"

#include "core/log.h"

#include <cstdlib>
#include <mutex>

namespace veltraxin::app {

namespace {
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}
}  // namespace

LogSettings log_settings_from_environment() {
  return LogSettings{environment("VELTRAXIN_LOG"), environment("VELTRAXIN_LOG_STYLE")};
}

void init_logging(const LogSettings& settings) {
  static std::once_flag installed;
  std::call_once(installed, [&] {
    log::set_style(settings.style.value_or("auto"));
    // An unreadable filter leaves "info" in force; the process still starts.
    log::set_filter(settings.filter.value_or("info"));
  });
}

}  // namespace veltraxin::app
