// Date-times: RFC 3339 read with any offset into UTC, written with 0, 3, 6 or 9
// fraction digits, and refused with the date parser's words.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "json/record.h"

namespace veltraxin::json {
namespace {

// Any numeric offset, or a Z, z or UTC designator, is folded into UTC, carrying across day and
// year boundaries. 00:30 at +23:59 becomes 00:31 on the previous day, and 23:00 at -01:30 on Dec
// 31 becomes 00:30 on Jan 1. A space may replace the T, an offset may omit its colon, fraction
// digits past nine are dropped, and trailing whitespace is ignored.
TEST(JsonTimestamp, ReadsAnyOffsetIntoUtc) {
  const struct {
    std::string_view text;
    std::string_view utc;
  } cases[] = {
      {"2024-05-01T10:00:00+02:00", "2024-05-01T08:00:00Z"},
      {"2024-05-01T08:00:00Z", "2024-05-01T08:00:00Z"},
      {"2024-05-01t08:00:00z", "2024-05-01T08:00:00Z"},
      {"2024-05-01 08:00:00 UTC", "2024-05-01T08:00:00Z"},
      {"2024-05-01T08:00:00utc", "2024-05-01T08:00:00Z"},
      {"2024-05-01T08:00:00.250Z", "2024-05-01T08:00:00.250Z"},
      {"2024-05-01T08:00:00.5-00:00", "2024-05-01T08:00:00.500Z"},
      {"2024-05-01T08:00:00.000001Z", "2024-05-01T08:00:00.000001Z"},
      {"2024-05-01T08:00:00.000000001Z", "2024-05-01T08:00:00.000000001Z"},
      {"2024-05-01T08:00:00.123456789123Z", "2024-05-01T08:00:00.123456789Z"},
      {"2024-05-01T08:00:00+0530", "2024-05-01T02:30:00Z"},
      {"2024-05-01T00:30:00+23:59", "2024-04-30T00:31:00Z"},
      {"2024-12-31T23:00:00-01:30", "2025-01-01T00:30:00Z"},
      {"2024-02-29T12:00:00Z", "2024-02-29T12:00:00Z"},
      {"1969-12-31T23:59:59.5Z", "1969-12-31T23:59:59.500Z"},
      {"2024-05-01T08:00:00Z \n", "2024-05-01T08:00:00Z"},
  };
  for (const auto& c : cases) {
    auto t = parse_rfc3339(c.text);
    // ASSERT stops at the first refusal, so *t below always has a value.
    ASSERT_TRUE(t.ok()) << c.text << ": " << t.error().message;
    EXPECT_EQ(format_rfc3339(*t), c.utc) << c.text;
  }
}

// Refusals fall into four kinds. Invalid characters means a byte that cannot continue the expected
// field, such as a single-digit offset hour or a dot with no digits. Premature end means input
// stops before a required field, including the offset. Trailing input means bytes remain after a
// complete time. Out of range means fields are well formed but impossible: month 13, Feb 30, Feb
// 29 in 2023, hour 24, minute 60, offsets of 24 hours or 60 minutes, and 9999-12-31T23:59:59Z.
TEST(JsonTimestamp, RefusalsUseTheDateParserWords) {
  const struct {
    std::string_view text;
    std::string_view message;
  } cases[] = {
      {"", "premature end of input"},
      {"abc", "input contains invalid characters"},
      {"2024/05/01T08:00:00Z", "input contains invalid characters"},
      {"2024-05-01X08:00:00Z", "input contains invalid characters"},
      {"2024-05-01T08:00:00.Z", "input contains invalid characters"},
      {"2024-05-01T08:00:00+5:00", "input contains invalid characters"},
      {"2024-05-01T08:00:00", "premature end of input"},
      {"2024-05-01", "premature end of input"},
      {"2024-05-01T08:00", "premature end of input"},
      {"2024-05-01T08:00:00+05:", "premature end of input"},
      {"2024-05-01T08:00:00Zjunk", "trailing input"},
      {"2024-05-01T08:00:00+02:00:00", "trailing input"},
      {"2024-13-01T08:00:00Z", "input is out of range"},
      {"2024-02-30T08:00:00Z", "input is out of range"},
      {"2023-02-29T08:00:00Z", "input is out of range"},
      {"2024-05-01T24:00:00Z", "input is out of range"},
      {"2024-05-01T08:60:00Z", "input is out of range"},
      {"2024-05-01T08:00:00+24:00", "input is out of range"},
      {"2024-05-01T08:00:00+05:60", "input is out of range"},
      {"9999-12-31T23:59:59Z", "input is out of range"},
  };
  for (const auto& c : cases) {
    auto t = parse_rfc3339(c.text);
    ASSERT_FALSE(t.ok()) << c.text;
    EXPECT_EQ(t.error().message, c.message) << c.text;
  }
}

// The fraction is written with 0, 3, 6 or 9 digits, the fewest of these that hold the value
// exactly. 250 ms gives ".250", 1500 µs needs six digits (".001500"), and 1 ns needs nine. A
// default Timestamp formats as the Unix epoch.
TEST(JsonTimestamp, WritesTheFewestFractionDigitsThatHoldIt) {
  using namespace std::chrono;
  // sys_days at 2024-05-01 plus 8 hours is 08:00 UTC; the cases below add sub-second amounts to
  // it.
  const Timestamp base = sys_days(year(2024) / 5 / 1) + hours(8);
  const struct {
    Timestamp t;
    std::string_view text;
  } cases[] = {
      {base, "2024-05-01T08:00:00Z"},
      {base + milliseconds(250), "2024-05-01T08:00:00.250Z"},
      {base + microseconds(1), "2024-05-01T08:00:00.000001Z"},
      {base + nanoseconds(1), "2024-05-01T08:00:00.000000001Z"},
      {base + microseconds(1500), "2024-05-01T08:00:00.001500Z"},
      {Timestamp{}, "1970-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_rfc3339(c.t), c.text);
  }
}

// As a record kind, a Timestamp reads only from a JSON string. A refusal inside the string is
// reported just past its closing quote: the leading space, two quotes and 19 characters make 22
// bytes, hence column 22. Writing emits the UTC form in quotes.
TEST(JsonTimestamp, KindReadsStringsOnlyAndPointsPastTheString) {
  EXPECT_EQ(from_text<Timestamp>(R"("2024-05-01T10:00:00+02:00")").ok(), true);
  EXPECT_EQ(from_text<Timestamp>(R"( "2024-05-01T10:00:00")").error().message,
            "premature end of input at line 1 column 22");
  EXPECT_EQ(from_value<Timestamp>(Value(5)).error().message,
            "invalid type: integer `5`, expected an RFC 3339 formatted date and time string");
  EXPECT_EQ(to_text(*parse_rfc3339("2024-05-01T10:00:00.5+02:00")),
            R"("2024-05-01T08:00:00.500Z")");
}

}  // namespace
}  // namespace veltraxin::json
