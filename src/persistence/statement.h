#pragma once
// One prepared SQLite statement, owned for the length of one store operation:
// prepared from its SQL text, bound, stepped, read column by column, and
// finalized by the destructor on every path. Every failure comes back as the
// user-facing text the stores pass on unchanged.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"

namespace veltraxin::persistence {

// SQLite's five storage classes, named as the column errors name them.
enum class StorageClass { Null, Integer, Real, Text, Blob };

std::string_view storage_class_name(StorageClass storage_class);

struct SqlNull {
  bool operator==(const SqlNull&) const = default;
};
using SqlBlob = std::vector<std::uint8_t>;
// A text shared with its owner and bound without a copy: a solve's strategy
// map runs to hundreds of megabytes, and SQLite reads it in place.
using SqlSharedText = std::shared_ptr<const std::string>;

// A value bound to one positional parameter.
using SqlValue = std::variant<SqlNull, std::int64_t, double, std::string, SqlBlob, SqlSharedText>;

SqlValue sql_text(std::string text);
SqlValue sql_optional_text(const std::optional<std::string>& text);
SqlValue sql_optional_real(const std::optional<double>& value);
SqlValue sql_bool(bool value);

// An unsigned count goes into a signed 64-bit INTEGER; a count above
// 9223372036854775807 has no column form and fails before anything runs.
Result<SqlValue> sql_count(std::uint64_t value);

// "Conversion error from type {} at index: {}, {}": a value the row reader
// could not turn into its field, and the wrapping of list-read failures.
Error conversion_error(StorageClass storage_class, int index, std::string_view message);
Error wrap_list_read_error(const Error& error);

class Statement {
 public:
  static Result<Statement> prepare(sqlite3* connection, std::string_view sql);

  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  int parameter_count() const;

  // Binds the values to ?1, ?2, ... in order. A count that differs from the
  // statement's parameters fails before anything is bound.
  Status bind_all(const std::vector<SqlValue>& values);

  // One step: true when a row is ready to read, false when the statement is done.
  Result<bool> step();

  // Runs a statement that yields no rows to completion; answers the number of
  // rows it changed.
  Result<std::int64_t> execute();

  // Makes the statement ready to run again, its values unbound: a statement
  // run many times in a row is prepared once.
  void reset();

  // Typed reads of the current row's column `index` (0-based).
  StorageClass storage_class(int index) const;
  Result<std::string> text(int index) const;
  // The text in place, valid until the next step or reset.
  Result<std::string_view> text_view(int index) const;
  Result<std::optional<std::string>> optional_text(int index) const;
  Result<std::int64_t> int64(int index) const;
  Result<std::int32_t> int32(int index) const;
  Result<double> real(int index) const;
  Result<std::optional<double>> optional_real(int index) const;
  Result<SqlBlob> blob(int index) const;

 private:
  Statement(sqlite3* connection, sqlite3_stmt* statement);
  Error column_type_error(int index) const;
  Error engine_error() const;

  sqlite3* connection_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace veltraxin::persistence
