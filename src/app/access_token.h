#pragma once
// The server's access token: random, made at every start, written with the
// port to a file only the user can read, and never logged.

#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace veltraxin::app {

// 32 random bytes from the system's cryptographic generator, as hex.
Result<std::string> new_access_token();

// Writes {"port":N,"token":"..."} to `file` with mode 0600 (replacing any
// older file atomically, so no other user can catch it half written).
Status write_access_file(const std::filesystem::path& file, std::uint16_t port,
                         std::string_view token);

// Compares in constant time, so response timing reveals nothing of the token.
bool token_matches(std::string_view presented, std::string_view token);

}  // namespace veltraxin::app
