#pragma once
// Date-times as JSON strings: RFC 3339 read with any offset (converted to UTC), written
// in UTC ending in Z.
//
// Reading accepts the date as year-month-day, then 'T', 't' or a space, then
// hours:minutes:seconds with an optional fraction (digits beyond nanoseconds are
// dropped), then Z, a signed offset (+01:00, -0530) or UTC in any letter case; only
// whitespace may follow. A refusal carries the date parser's words: "input contains
// invalid characters", "premature end of input", "trailing input", "input is out of
// range" (a field out of its range, an offset of a day or more, or an instant outside
// what a Timestamp holds), "no possible date and time matching input", "input is not
// enough for unique date and time".
//
// Writing: YYYY-MM-DDTHH:MM:SS, then a point and 3, 6 or 9 fraction digits only when the
// sub-second part is not zero (the fewest that hold it exactly), then Z.

#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/result.h"
#include "json/kinds.h"

namespace veltraxin::json {

Result<Timestamp> parse_rfc3339(std::string_view text);

void write_rfc3339(std::string& out, Timestamp t);
std::string format_rfc3339(Timestamp t);

struct TimestampKind {
  using value_type = Timestamp;
  static constexpr std::string_view expecting = "an RFC 3339 formatted date and time string";
  template <bool S>
  static Status read(const BasicValue<S>& v, Timestamp& out) {
    if (!v.is_string()) return Error{invalid_type(describe(v), expecting)};
    VX_TRY(out, parse_rfc3339(v.as_string()));
    return {};
  }
  static Status read(TextReader& r, Timestamp& out) {
    return read_scalar_text<TimestampKind>(r, out);
  }
  static void write(std::string& out, Timestamp t) {
    out += '"';
    write_rfc3339(out, t);
    out += '"';
  }
  static Value to_value(Timestamp t) { return Value(format_rfc3339(t)); }
};

template <>
struct Kind<Timestamp> : TimestampKind {};

}  // namespace veltraxin::json
