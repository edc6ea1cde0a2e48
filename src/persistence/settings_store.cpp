/*
 * Stores application settings as JSON text in app_settings and puts typed get and set calls over a
 * raw select and upsert. Typed reads go through read_setting, which fetches the text and runs a
 * parser, turning a parse failure into a shape-mismatch error that names the key. Typed writes
 * turn the value into JSON text and stamp it with the current UTC time.
 */
#include "persistence/settings_store.h"

#include <fmt/format.h>

#include "persistence/json_columns.h"
#include "persistence/row_queries.h"
#include "persistence/statement.h"
#include "persistence/stored_timestamp.h"

namespace veltraxin::persistence {

Result<std::optional<std::string>> select_setting_value(Database& database, std::string_view key) {
  // With no row for the key, load_one gives an empty optional. Otherwise the value is column 0,
  // read as text.
  return load_one<std::string>(database, "SELECT value FROM app_settings WHERE key = ?1 LIMIT 1",
                               {sql_text(std::string(key))},
                               [](const Statement& row) { return row.text(0); });
}

Status upsert_setting_value(Database& database, std::string_view key, std::string_view value,
                            std::string_view updated_at) {
  // ON CONFLICT updates only value and updated_at in place; the row is not deleted and inserted
  // again.
  return without_count(run_write(
      database,
      "INSERT INTO app_settings (key, value, updated_at) VALUES (?1, ?2, ?3) ON CONFLICT(key) DO "
      "UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
      [&] {
        return std::vector<SqlValue>{sql_text(std::string(key)), sql_text(std::string(value)),
                                     sql_text(std::string(updated_at))};
      }));
}

}  // namespace veltraxin::persistence

namespace veltraxin::persistence {

namespace {

template <class T>
Result<std::optional<T>> read_setting(Database& database, std::string_view key,
                                      Result<T> (*parse)(std::string_view)) {
  VX_TRY(auto stored, select_setting_value(database, key));
  // An absent key is not an error here; each typed getter picks its own default.
  if (!stored) return std::optional<T>();
  auto parsed = parse(*stored);
  if (!parsed.ok()) {
    // Failures carry the key, e.g. a flag holding "[1]" fails as settings 'hh_watcher_enabled'
    // shape mismatch followed by the parser's message.
    return make_error(fmt::format("settings '{}' shape mismatch: {}", key, parsed.error().message));
  }
  return std::optional<T>(std::move(*parsed));
}

Status write_setting(Database& database, std::string_view key, const std::string& value) {
  // The time stamp is taken from now_utc in the stored timestamp format before the upsert is
  // called.
  return upsert_setting_value(database, key, value, format_stored_timestamp(now_utc()));
}

}  // namespace

Result<std::vector<std::string>> get_string_list_setting(Database& database, std::string_view key) {
  VX_TRY(auto value, read_setting(database, key, &parse_string_list_json));
  return value.value_or(std::vector<std::string>{});
}

Result<bool> get_bool_setting(Database& database, std::string_view key) {
  VX_TRY(auto value, read_setting(database, key, &parse_json_bool));
  return value.value_or(false);
}

Result<std::optional<std::uint64_t>> get_unsigned_setting(Database& database,
                                                          std::string_view key) {
  // Unlike the other getters, an absent key stays none, so callers can tell an unset value from 0.
  return read_setting(database, key, &parse_json_u64);
}

// Writing a list of texts as JSON cannot fail, so the serialise-failure
// message has no path that reaches it.
Status set_string_list_setting(Database& database, std::string_view key,
                               const std::vector<std::string>& value) {
  return write_setting(database, key, write_string_list_json(value));
}

Status set_bool_setting(Database& database, std::string_view key, bool value) {
  // Stores the JSON literal true or false as the value text.
  return write_setting(database, key, value ? "true" : "false");
}

Status set_unsigned_setting(Database& database, std::string_view key, std::uint64_t value) {
  return write_setting(database, key, std::to_string(value));
}

}  // namespace veltraxin::persistence
