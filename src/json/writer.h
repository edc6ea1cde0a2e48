#pragma once
// Compact JSON text: no whitespace anywhere, strings escaped minimally, floats in the
// shortest round-trip digits laid out as plain or exponent notation.

#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.h"

namespace veltraxin::json {

// Appends s as a JSON string: \" \\ \b \t \n \f \r, other bytes below 0x20 as \u00xx
// (lower-case hex); everything else, '/' and non-ASCII included, as it is.
void write_string(std::string& out, std::string_view s);

void write_u64(std::string& out, std::uint64_t v);
void write_i64(std::string& out, std::int64_t v);

// Appends a finite double in the number format (format_float), a non-finite one as null.
void write_f64(std::string& out, double v);

// The number format of a finite double (a non-finite one gives "null"): the shortest digits that
// read back as the same double; plain notation with at least one fractional digit when the value is
// zero or its first significant digit stands at a decimal exponent from -5 to 15 (3.0, 0.00001,
// 1000000000000000.0), otherwise d[.ddd]e±x (1e+16, 1.5e-7, 1e-6).
std::string format_float(double v);

// Appends a tree as compact text; a sorted value's objects come out in key order.
void write_value(std::string& out, const Value& v);
void write_value(std::string& out, const BufferedValue& v);

// A tree as compact text.
std::string to_text(const Value& v);

}  // namespace veltraxin::json
