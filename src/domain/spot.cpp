/*
 * Thin wrappers that hand a SpotConfig to the generic JSON record layer for its value, text and
 * parsed forms.
 */
#include "domain/spot.h"

namespace veltraxin::domain {

json::Value write_spot_config_value(const SpotConfig& spot) {
  return json::to_value(spot);
}

Result<std::string> write_spot_config_json(const SpotConfig& spot) {
  return json::to_text(spot);
}

Result<SpotConfig> parse_spot_config_json(std::string_view text) {
  return json::from_text<SpotConfig>(text);
}

}  // namespace veltraxin::domain
