/*
 * Wraps the SQLite C API for single statements. Value builders turn fields into SqlValue variants,
 * prepare owns one sqlite3_stmt, bind_all maps the variants to positional parameters, and step and
 * execute run the statement. The typed readers check each column's storage class before converting
 * it. Each failure becomes an Error whose text comes from the connection's latest message or from
 * the fixed formats here. Values are bound before stepping, and the column readers refer to the
 * row the last step answered true for.
 */
#include "persistence/statement.h"

#include <fmt/format.h>

#include <limits>
#include <utility>

namespace veltraxin::persistence {

std::string_view storage_class_name(StorageClass storage_class) {
  switch (storage_class) {
    case StorageClass::Null:
      return "Null";
    case StorageClass::Integer:
      return "Integer";
    case StorageClass::Real:
      return "Real";
    case StorageClass::Text:
      return "Text";
    case StorageClass::Blob:
      return "Blob";
  }
  // Reached only for a value outside the five enumerators.
  return "Null";
}

SqlValue sql_text(std::string text) {
  return SqlValue(std::move(text));
}

SqlValue sql_optional_text(const std::optional<std::string>& text) {
  if (!text) return SqlNull{};
  return SqlValue(*text);
}

SqlValue sql_optional_real(const std::optional<double>& value) {
  if (!value) return SqlNull{};
  return SqlValue(*value);
}

SqlValue sql_bool(bool value) {
  return SqlValue(std::int64_t{value ? 1 : 0});
}

// The boundary is exact: 9223372036854775807 is stored, while 9223372036854775808 fails with the
// message below.
Result<SqlValue> sql_count(std::uint64_t value) {
  if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return make_error(fmt::format(
        "Integer {} is too large to store (the largest storable integer is 9223372036854775807)",
        value));
  }
  return SqlValue(static_cast<std::int64_t>(value));
}

// For example, class Text, index 1 and detail "unknown lang tag fr" give "Conversion error from
// type Text at index: 1, unknown lang tag fr".
Error conversion_error(StorageClass storage_class, int index, std::string_view message) {
  return make_error(fmt::format("Conversion error from type {} at index: {}, {}",
                                storage_class_name(storage_class), index, message));
}

// A list-read failure is always reported against column 0 as Text, whichever column produced it.
Error wrap_list_read_error(const Error& error) {
  return conversion_error(StorageClass::Text, 0, error.message);
}

// The SQL is passed with its length, so it need not be null-terminated. On failure the possibly
// null handle is finalized, which SQLite treats as a no-op for null, and the connection's message
// becomes the error.
Result<Statement> Statement::prepare(sqlite3* connection, std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  int rc =
      sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(statement);
    return make_error(sqlite3_errmsg(connection));
  }
  return Statement(connection, statement);
}

Statement::Statement(sqlite3* connection, sqlite3_stmt* statement)
    : connection_(connection), statement_(statement) {}

// The source is left with null handles, so its destructor finalizes nothing and the statement is
// finalized exactly once.
Statement::Statement(Statement&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)),
      statement_(std::exchange(other.statement_, nullptr)) {}

// The statement held until now is finalized before taking the other's; a self-move leaves
// everything as it was.
Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(statement_);
    connection_ = std::exchange(other.connection_, nullptr);
    statement_ = std::exchange(other.statement_, nullptr);
  }
  return *this;
}

Statement::~Statement() {
  sqlite3_finalize(statement_);
}

int Statement::parameter_count() const {
  return sqlite3_bind_parameter_count(statement_);
}

// The text is the connection's most recent message, so this must be called right after the failing
// SQLite call, before any other call on that connection.
Error Statement::engine_error() const {
  return make_error(sqlite3_errmsg(connection_));
}

// sqlite3_bind_parameter_count answers the highest parameter index, so the ?1..?N numbering must
// have no gaps for the count check to match. Binding stops at the first failing position, leaving
// the earlier ones bound.
Status Statement::bind_all(const std::vector<SqlValue>& values) {
  int needed = parameter_count();
  if (static_cast<int>(values.size()) != needed) {
    return make_error(fmt::format("Wrong number of parameters passed to query. Got {}, needed {}",
                                  values.size(), needed));
  }
  for (int i = 0; i < needed; ++i) {
    int position = i + 1;
    const SqlValue& value = values[static_cast<std::size_t>(i)];
    int rc = SQLITE_OK;
    if (std::holds_alternative<SqlNull>(value)) {
      rc = sqlite3_bind_null(statement_, position);
    } else if (auto* integer = std::get_if<std::int64_t>(&value)) {
      rc = sqlite3_bind_int64(statement_, position, *integer);
    } else if (auto* real = std::get_if<double>(&value)) {
      rc = sqlite3_bind_double(statement_, position, *real);
    } else if (auto* text = std::get_if<std::string>(&value)) {
      // SQLITE_TRANSIENT makes SQLite copy the bytes, so this text may be destroyed as soon as the
      // bind returns.
      rc = sqlite3_bind_text64(statement_, position, text->data(), text->size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
    } else if (auto* shared = std::get_if<SqlSharedText>(&value)) {
      // The caller's value list, which holds the text, outlives the statement's run.
      static const std::string kNoText;
      // An empty pointer binds an empty text, not NULL. The static empty string keeps that pointer
      // valid for the statement's whole run.
      const std::string& text = *shared ? **shared : kNoText;
      // SQLITE_STATIC binds without a copy, so the text must stay alive and unchanged until the
      // statement is reset, rebound or finalized.
      rc = sqlite3_bind_text64(statement_, position, text.data(), text.size(), SQLITE_STATIC,
                               SQLITE_UTF8);
    } else if (auto* bytes = std::get_if<SqlBlob>(&value)) {
      rc =
          sqlite3_bind_blob64(statement_, position, bytes->data(), bytes->size(), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) return engine_error();
  }
  return {};
}

// Any code other than a row or done, such as a busy or constraint failure, is answered with the
// connection's message.
Result<bool> Statement::step() {
  int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return engine_error();
}

// Rows a statement yields are stepped past and dropped. The count is the connection's, from
// sqlite3_changes64, so it reflects the most recently completed INSERT, UPDATE or DELETE on that
// connection.
Result<std::int64_t> Statement::execute() {
  for (;;) {
    VX_TRY(bool row, step());
    if (!row) break;
  }
  return static_cast<std::int64_t>(sqlite3_changes64(connection_));
}

// Clearing the bindings sets every parameter to NULL, so a rerun needs bind_all again. The code
// sqlite3_reset returns is not checked.
void Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

StorageClass Statement::storage_class(int index) const {
  switch (sqlite3_column_type(statement_, index)) {
    case SQLITE_INTEGER:
      return StorageClass::Integer;
    case SQLITE_FLOAT:
      return StorageClass::Real;
    case SQLITE_TEXT:
      return StorageClass::Text;
    case SQLITE_BLOB:
      return StorageClass::Blob;
    default:
      // SQLITE_NULL, and any code not listed, maps to Null.
      return StorageClass::Null;
  }
}

// The message names the class found in the row, not the one expected, for example "Invalid column
// type Null at index: 3, name: citations_json".
Error Statement::column_type_error(int index) const {
  const char* name = sqlite3_column_name(statement_, index);
  return make_error(fmt::format("Invalid column type {} at index: {}, name: {}",
                                storage_class_name(storage_class(index)), index, name ? name : ""));
}

Result<std::string> Statement::text(int index) const {
  VX_TRY(std::string_view view, text_view(index));
  return std::string(view);
}

// The check is strict: an INTEGER or REAL column is refused rather than converted to text. The
// bytes are fetched before their size.
Result<std::string_view> Statement::text_view(int index) const {
  if (storage_class(index) != StorageClass::Text) return column_type_error(index);
  const unsigned char* bytes = sqlite3_column_text(statement_, index);
  int size = sqlite3_column_bytes(statement_, index);
  return std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

// NULL gives an empty optional; any other non-text class is still a type error.
Result<std::optional<std::string>> Statement::optional_text(int index) const {
  if (storage_class(index) == StorageClass::Null) return std::optional<std::string>();
  VX_TRY(std::string value, text(index));
  return std::optional<std::string>(std::move(value));
}

Result<std::int64_t> Statement::int64(int index) const {
  if (storage_class(index) != StorageClass::Integer) return column_type_error(index);
  return static_cast<std::int64_t>(sqlite3_column_int64(statement_, index));
}

// Outside the 32-bit range, for example 2147483648, this fails instead of narrowing.
Result<std::int32_t> Statement::int32(int index) const {
  VX_TRY(std::int64_t value, int64(index));
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return make_error(fmt::format("Integer {} out of range at index {}", value, index));
  }
  return static_cast<std::int32_t>(value);
}

// An INTEGER column is widened, so a stored 3 reads as 3.0; text and blob columns fail.
Result<double> Statement::real(int index) const {
  StorageClass found = storage_class(index);
  if (found == StorageClass::Real) return sqlite3_column_double(statement_, index);
  if (found == StorageClass::Integer) {
    return static_cast<double>(sqlite3_column_int64(statement_, index));
  }
  return column_type_error(index);
}

Result<std::optional<double>> Statement::optional_real(int index) const {
  if (storage_class(index) == StorageClass::Null) return std::optional<double>();
  VX_TRY(double value, real(index));
  return std::optional<double>(value);
}

// A zero-length blob has size 0, so the copy yields an empty vector.
Result<SqlBlob> Statement::blob(int index) const {
  if (storage_class(index) != StorageClass::Blob) return column_type_error(index);
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, index));
  int size = sqlite3_column_bytes(statement_, index);
  return SqlBlob(bytes, bytes + size);
}

}  // namespace veltraxin::persistence
