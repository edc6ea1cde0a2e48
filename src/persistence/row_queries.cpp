/*
 * Runs one write under the connection lock: it builds the bound values, then prepares, binds and
 * executes the statement. It returns the changed-row count or the first failure.
 */
#include "persistence/row_queries.h"

namespace veltraxin::persistence {

Result<std::int64_t> run_write(Database& database, std::string_view sql,
                               const std::function<std::vector<SqlValue>()>& values) {
  return database.with_connection([&](sqlite3* connection) -> Result<std::int64_t> {
    std::vector<SqlValue> bound = values();
    VX_TRY(Statement statement, Statement::prepare(connection, sql));
    VX_CHECK(statement.bind_all(bound));
    return statement.execute();
  });
}

}  // namespace veltraxin::persistence
