/*
 * Picks the product's data folder from the first non-empty application-data variable. If none is
 * set, it falls back to HOME's .local/share.
 */
#include "app/data_folder.h"

#include <cstdlib>

namespace veltraxin::app {

namespace {
const char* non_empty_environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}
}  // namespace

Result<std::filesystem::path> data_folder() {
  for (const char* name : {"APPDATA", "LOCALAPPDATA", "XDG_DATA_HOME"}) {
    if (const char* base = non_empty_environment(name)) {
      return std::filesystem::path(base) / "Veltraxin";
    }
  }
  if (const char* home = non_empty_environment("HOME")) {
    return std::filesystem::path(home) / ".local" / "share" / "Veltraxin";
  }
  // Reached only when all four variables are unset or empty.
  return make_error("Could not find APPDATA directory");
}

}  // namespace veltraxin::app
