#pragma once
// The publishing platform's base URL, shared by the publishing commands.

#include <optional>
#include <string>
#include <string_view>

namespace veltraxin::commands {

inline constexpr std::string_view kDefaultPlexonUrl = "https://plexon.veltraxin.com";

struct PlexonUrl {
  std::string base;  // never ends in "/"
};

// Strips every trailing "/"; nothing left means the built-in default.
PlexonUrl normalise_plexon_url(std::string_view text);

// The text start-up hands to `normalise_plexon_url`: the environment's
// `PLEXON_URL` as given (empty included), or the default when it is unset or
// not valid UTF-8.
std::string plexon_url_text(const std::optional<std::string>& environment_value);

}  // namespace veltraxin::commands
