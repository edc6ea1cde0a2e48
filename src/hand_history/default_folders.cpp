/*
 * Lists the hand-history folders that exist on this machine, from the `LOCALAPPDATA` and `APPDATA`
 * environment variables. Each candidate path is a base folder plus a fixed client subpath, and
 * `offer` keeps it only when it is an existing directory. An unset or non-UTF-8 variable simply
 * drops its candidates, so the result holds at most ten entries (eight PokerStars clients and two
 * Winamax bases) and may be empty.
 */
#include "hand_history/default_folders.h"

#include "hand_history/hand_file.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace veltraxin::hand_history {

namespace fs = std::filesystem;

namespace {

// The PokerStars clients, in the order they are offered.
constexpr std::array<std::string_view, 8> kPokerStarsClients{
    "PokerStars",    "PokerStars.EU", "PokerStars.COM", "PokerStars.ES",
    "PokerStars.IT", "PokerStars.FR", "PokerStars.UK",  "PokerStars.PT"};

// A base folder from the environment; none when unset or not UTF-8.
std::optional<std::string> base_folder(const char* variable) {
  const char* value = std::getenv(variable);
  // A variable whose bytes are not UTF-8 counts as unset, so such bytes never reach a built path.
  if (!value || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

bool is_existing_directory(const std::string& path) {
  std::error_code ec;
  // The error_code overload reports false instead of throwing, so a path that cannot be checked is
  // dropped like a missing one.
  return fs::is_directory(path, ec);
}

void offer(std::vector<DetectedHhFolder>& out, PokerRoom room, std::string path,
           std::string label) {
  if (is_existing_directory(path)) {
    out.push_back(DetectedHhFolder{room, std::move(path), std::move(label)});
  }
}

}  // namespace

std::vector<DetectedHhFolder> detect_hh_paths() {
  std::vector<DetectedHhFolder> found;
  const auto local = base_folder("LOCALAPPDATA");
  const auto roaming = base_folder("APPDATA");
  if (local) {
    for (std::string_view client : kPokerStarsClients) {
      offer(found, PokerRoom::PokerStars, *local + "/" + std::string(client) + "/HandHistory",
            std::string(client) + " (Windows)");
    }
  }
  // Winamax is tried under both bases, local first, so up to two entries can carry the same label.
  for (const auto& base : {local, roaming}) {
    if (base) {
      offer(found, PokerRoom::Winamax, *base + "/Winamax/documents/accounts", "Winamax (Windows)");
    }
  }
  return found;
}

}  // namespace veltraxin::hand_history
