#pragma once
// The three shapes every store statement takes under the connection lock: read
// at most one row, read a whole list of rows, or run a write. Each prepares,
// binds, steps and finalizes one statement and passes every failure on.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "persistence/db.h"
#include "persistence/statement.h"

namespace veltraxin::persistence {

// Reads every remaining row of `statement` with `reader`. Any failure is
// wrapped as a conversion error and no partial list survives.
template <class Record, class Reader>
Result<std::vector<Record>> read_rows(Statement& statement, Reader&& reader) {
  std::vector<Record> records;
  for (;;) {
    auto row = statement.step();
    if (!row.ok()) return wrap_list_read_error(row.error());
    if (!*row) break;
    Result<Record> record = reader(statement);
    if (!record.ok()) return wrap_list_read_error(record.error());
    records.push_back(std::move(*record));
  }
  return records;
}

// The first row `sql` yields, read with `reader`; none when it yields no row.
template <class Record, class Reader>
Result<std::optional<Record>> load_one(Database& database, std::string_view sql,
                                       const std::vector<SqlValue>& values, Reader&& reader) {
  return database.with_connection([&](sqlite3* connection) -> Result<std::optional<Record>> {
    VX_TRY(Statement statement, Statement::prepare(connection, sql));
    VX_CHECK(statement.bind_all(values));
    VX_TRY(bool row, statement.step());
    if (!row) return std::optional<Record>();
    VX_TRY(Record record, reader(statement));
    return std::optional<Record>(std::move(record));
  });
}

// Every row `sql` yields, read with `reader` (see read_rows).
template <class Record, class Reader>
Result<std::vector<Record>> load_list(Database& database, std::string_view sql,
                                      const std::vector<SqlValue>& values, Reader&& reader) {
  return database.with_connection([&](sqlite3* connection) -> Result<std::vector<Record>> {
    VX_TRY(Statement statement, Statement::prepare(connection, sql));
    VX_CHECK(statement.bind_all(values));
    return read_rows<Record>(statement, reader);
  });
}

// Runs a statement that yields no rows; answers the number of rows it changed.
// The values are built under the lock, so a time stamp among them orders
// with the writes of other threads.
Result<std::int64_t> run_write(Database& database, std::string_view sql,
                               const std::function<std::vector<SqlValue>()>& values);

// A write's outcome for callers that need no count of changed rows.
inline Status without_count(const Result<std::int64_t>& changed) {
  if (!changed.ok()) return changed.error();
  return {};
}

}  // namespace veltraxin::persistence
