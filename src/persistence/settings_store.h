#pragma once
// The key-value settings of the application (`app_settings`): one row per key,
// the value a complete JSON text whose form the typed accessors decide.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "persistence/db.h"

namespace veltraxin::persistence {

// The stored value text of `key`; none when no row has the key.
Result<std::optional<std::string>> select_setting_value(Database& database, std::string_view key);

// Inserts the row, or gives an existing key the new value and update time.
Status upsert_setting_value(Database& database, std::string_view key, std::string_view value,
                            std::string_view updated_at);

}  // namespace veltraxin::persistence

namespace veltraxin::persistence {

// The settings keys the program reads and writes.
inline constexpr std::string_view kHhWatcherEnabledKey = "hh_watcher_enabled";
inline constexpr std::string_view kHhWatcherPathsKey = "hh_watcher_paths";
inline constexpr std::string_view kHhCaptureDisclaimerKey = "hh_capture_disclaimer_acknowledged";
inline constexpr std::string_view kAnalysisMaxIterationsKey = "analysis_max_iterations";

// Typed settings. An absent key reads as the empty list, false or none; a
// stored text of another shape fails with "settings '{key}' shape mismatch:
// {reader's message}" on every read until a setter overwrites it.
Result<std::vector<std::string>> get_string_list_setting(Database& database, std::string_view key);
Result<bool> get_bool_setting(Database& database, std::string_view key);
Result<std::optional<std::uint64_t>> get_unsigned_setting(Database& database, std::string_view key);

// Each write stores the value's JSON text and refreshes `updated_at`.
Status set_string_list_setting(Database& database, std::string_view key,
                               const std::vector<std::string>& value);
Status set_bool_setting(Database& database, std::string_view key, bool value);
Status set_unsigned_setting(Database& database, std::string_view key, std::uint64_t value);

}  // namespace veltraxin::persistence
