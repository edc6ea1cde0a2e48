/*
 * Checks the Statement wrapper's typed column reads, parameter binding and the error texts they
 * produce, using throwaway SELECTs on a temporary database. Each read goes through read_row, which
 * prepares the query, steps once and hands the statement to a lambda inside with_connection.
 * Column accessors are therefore only called on a stepped row.
 */
#include "persistence/statement.h"

#include <gtest/gtest.h>

#include "support/temp_database.h"

namespace veltraxin::persistence {
namespace {

using testing::TempDatabase;

// Runs `sql` (one row expected) and hands the statement to `read`.
template <class Read>
auto read_row(TempDatabase& database, const std::string& sql, Read read) {
  // The lambda's return type is taken from what read returns, so VX_TRY and make_error failures
  // convert into the same result type as a successful read. A query that yields no row becomes an
  // error instead of reaching a column accessor.
  return database.db().with_connection(
      [&](sqlite3* connection) -> decltype(read(std::declval<Statement&>())) {
        VX_TRY(Statement statement, Statement::prepare(connection, sql));
        VX_TRY(bool row, statement.step());
        if (!row) return make_error("no row");
        return read(statement);
      });
}

// Text reads reject every other storage class, NULL included. The message names the class, the
// zero-based index and the column alias.
TEST(ColumnReads, WrongStorageClassNamesClassIndexAndColumn) {
  TempDatabase database;
  struct Case {
    std::string sql;
    std::string expected;
  };
  const Case text_cases[] = {
      {"SELECT 1 AS a, NULL AS value", "Invalid column type Null at index: 1, name: value"},
      {"SELECT 1 AS a, 5 AS value", "Invalid column type Integer at index: 1, name: value"},
      {"SELECT 1 AS a, 2.5 AS value", "Invalid column type Real at index: 1, name: value"},
      {"SELECT 1 AS a, x'00' AS value", "Invalid column type Blob at index: 1, name: value"},
  };
  for (const auto& c : text_cases) {
    auto read = read_row(database, c.sql, [](Statement& s) { return s.text(1); });
    ASSERT_FALSE(read.ok()) << c.sql;
    EXPECT_EQ(read.error().message, c.expected);
  }
  auto integer = read_row(database, "SELECT 'x' AS n", [](Statement& s) { return s.int64(0); });
  EXPECT_EQ(integer.error().message, "Invalid column type Text at index: 0, name: n");
  auto real = read_row(database, "SELECT 'x' AS r", [](Statement& s) { return s.real(0); });
  EXPECT_EQ(real.error().message, "Invalid column type Text at index: 0, name: r");
}

TEST(ColumnReads, ThirtyTwoBitReadRejectsWiderIntegers) {
  TempDatabase database;
  // 4294967296 is 2^32, beyond the signed 32-bit range, so int32 reports an error instead of
  // returning a value.
  auto wide = read_row(database, "SELECT 0, 4294967296", [](Statement& s) { return s.int32(1); });
  ASSERT_FALSE(wide.ok());
  EXPECT_EQ(wide.error().message, "Integer 4294967296 out of range at index 1");
  // -2147483648 is the lowest signed 32-bit value and is accepted.
  auto fits = read_row(database, "SELECT -2147483648", [](Statement& s) { return s.int32(0); });
  EXPECT_EQ(*fits, -2147483648);
}

TEST(ColumnReads, OptionalsAndRealsAcceptTheirNeighbours) {
  TempDatabase database;
  // A real read accepts an integer cell, while it rejects a text cell as shown above.
  EXPECT_EQ(*read_row(database, "SELECT 7", [](Statement& s) { return s.real(0); }), 7.0);
  EXPECT_FALSE(read_row(database, "SELECT NULL", [](Statement& s) {
                 return s.optional_text(0);
               })->has_value());
  EXPECT_FALSE(read_row(database, "SELECT NULL", [](Statement& s) {
                 return s.optional_real(0);
               })->has_value());
  EXPECT_EQ(**read_row(database, "SELECT 'a'", [](Statement& s) { return s.optional_text(0); }),
            "a");
  auto bytes = read_row(database, "SELECT x'0102'", [](Statement& s) { return s.blob(0); });
  EXPECT_EQ(*bytes, (SqlBlob{1, 2}));
}

TEST(Binding, ParameterCountMustMatchBeforeAnythingRuns) {
  TempDatabase database;
  // The statement needs two parameters and gets one. bind_all fails before anything is stepped, so
  // the table below stays empty.
  auto status = database.db().with_connection([](sqlite3* connection) -> Status {
    VX_TRY(Statement statement,
           Statement::prepare(connection, "INSERT INTO app_settings VALUES (?1, ?2, 't')"));
    return statement.bind_all({sql_text("k")});
  });
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "Wrong number of parameters passed to query. Got 1, needed 2");
  EXPECT_EQ(database.scalar("SELECT COUNT(*) FROM app_settings"), "0");
}

TEST(Binding, CountsAboveSignedRangeHaveNoColumnForm) {
  // 9223372036854775807 is the largest signed 64-bit value; one more has no signed column form.
  EXPECT_TRUE(sql_count(9223372036854775807ull).ok());
  EXPECT_FALSE(sql_count(9223372036854775808ull).ok());
}

TEST(ConversionErrors, ListWrappingNamesTextAtIndexZero) {
  // List reads wrap an inner error with a Text-at-index-0 prefix and keep the inner text whole.
  Error inner{"Invalid column type Null at index: 4, name: tags"};
  EXPECT_EQ(wrap_list_read_error(inner).message,
            "Conversion error from type Text at index: 0, Invalid column type Null at index: 4, "
            "name: tags");
}

}  // namespace
}  // namespace veltraxin::persistence
