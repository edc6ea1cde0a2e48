#include "persistence/settings_store.h"

#include "persistence/statement.h"

namespace veltraxin::persistence {

Result<std::optional<std::string>> select_setting_value(Database& database, std::string_view key) {
  return database.with_connection([&](sqlite3* connection) -> Result<std::optional<std::string>> {
    VX_TRY(Statement statement,
           Statement::prepare(connection, "SELECT value FROM app_settings WHERE key = ?1 LIMIT 1"));
    VX_CHECK(statement.bind_all({sql_text(std::string(key))}));
    VX_TRY(bool row, statement.step());
    if (!row) return std::optional<std::string>();
    VX_TRY(std::string value, statement.text(0));
    return std::optional<std::string>(std::move(value));
  });
}

Status upsert_setting_value(Database& database, std::string_view key, std::string_view value,
                            std::string_view updated_at) {
  return database.with_connection([&](sqlite3* connection) -> Status {
    VX_TRY(Statement statement,
           Statement::prepare(connection,
                              "INSERT INTO app_settings (key, value, updated_at) VALUES (?1, ?2, "
                              "?3) ON CONFLICT(key) DO UPDATE SET value = excluded.value, "
                              "updated_at = excluded.updated_at"));
    VX_CHECK(statement.bind_all({sql_text(std::string(key)), sql_text(std::string(value)),
                                 sql_text(std::string(updated_at))}));
    VX_TRY(auto changed, statement.execute());
    (void)changed;
    return {};
  });
}

}  // namespace veltraxin::persistence
