#pragma once
// The words of every reading error. The readers over a tree, over the buffered tree
// and over text all build their messages here, so the three never drift apart.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "json/value.h"

namespace veltraxin::json {

// A value from outside quoted in an error text: its first 200 characters
// (code points), then "…", when it is longer; shorter values are unchanged. A
// 50 MB argument must not come back as a 50 MB message.
inline constexpr std::size_t kQuotedValueLimit = 200;
std::string clip_quoted_value(std::string_view text);

// What was found, as the messages name it: "null", "boolean `true`", "integer `-1`",
// "floating point `3.0`", "string \"abc\"", "sequence", "map".
std::string describe(const Value& v);
std::string describe(const BufferedValue& v);
std::string describe_string(std::string_view s);
std::string describe_float(double v);

// "invalid type: {found}, expected {expecting}"
std::string invalid_type(std::string_view found, std::string_view expecting);
// "invalid value: {found}, expected {expecting}"
std::string invalid_value(std::string_view found, std::string_view expecting);
// "invalid length {n}, expected {expecting}"
std::string invalid_length(std::size_t n, std::string_view expecting);
// "missing field `{key}`" / "duplicate field `{key}`"
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// "unknown variant `{name}`, expected {list}": one name `a`; two `a` or `b`; three or
// more one of `a`, `b`, `c`.
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);

// "struct {name}" ("struct variant {name}" for an enumeration's variant)
std::string struct_expecting(std::string_view name, bool variant = false);
// "struct {name} with {n} elements" ("with 1 element" when n is 1)
std::string positional_expecting(std::string_view name, std::size_t n, bool variant = false);
// "{n} elements in sequence" ("1 element in sequence")
std::string elements_in_sequence(std::size_t n);

// The texts a command argument's failure reaches the page with.
// "invalid args `{key}` for command `{command}`: {message}"
std::string invalid_args(std::string_view command, std::string_view key, std::string_view message);
// "command {command} missing required key {key}"
std::string missing_required_key(std::string_view command, std::string_view key);

}  // namespace veltraxin::json
