#pragma once
// The key-value settings of the application (`app_settings`): one row per key,
// the value a complete JSON text whose form the typed accessors decide.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "persistence/db.h"

namespace veltraxin::persistence {

// The stored value text of `key`; none when no row has the key.
Result<std::optional<std::string>> select_setting_value(Database& database, std::string_view key);

// Inserts the row, or gives an existing key the new value and update time.
Status upsert_setting_value(Database& database, std::string_view key, std::string_view value,
                            std::string_view updated_at);

}  // namespace veltraxin::persistence
