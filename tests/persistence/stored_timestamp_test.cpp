/*
 * Checks the stored timestamp text: it is written in UTC with a +00:00 offset, RFC 3339 text with
 * any offset is read back, and unreadable text has a fallback. Every valid case is built from
 * 2024-03-01 10:00 UTC plus an extra duration, so written text and parsed values are compared
 * against the same instant.
 */
#include "persistence/stored_timestamp.h"

#include <date/date.h>
#include <gtest/gtest.h>

namespace veltraxin::persistence {
namespace {

using namespace std::chrono;

Timestamp march_first_ten(nanoseconds extra) {
  return date::sys_days{date::year{2024} / 3 / 1} + hours{10} + extra;
}

TEST(StoredTimestamp, WritesOffsetAndFewestExactFractionDigits) {
  struct Case {
    nanoseconds extra;
    std::string text;
  };
  // The fraction uses groups of three digits, only as many as needed. For example, 500 ms gives
  // .500, 1 µs gives .000001, 100 ns gives nine digits, and zero gives none.
  const Case cases[] = {
      {nanoseconds{0}, "2024-03-01T10:00:00+00:00"},
      {milliseconds{500}, "2024-03-01T10:00:00.500+00:00"},
      {microseconds{1}, "2024-03-01T10:00:00.000001+00:00"},
      {nanoseconds{100}, "2024-03-01T10:00:00.000000100+00:00"},
      {hours{13} + minutes{59} + seconds{59} + nanoseconds{999999999},
       "2024-03-01T23:59:59.999999999+00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_stored_timestamp(march_first_ten(c.extra)), c.text);
    EXPECT_EQ(parse_rfc3339(c.text), march_first_ten(c.extra)) << c.text;
  }
}

TEST(StoredTimestamp, ReadsAnySeparatorAndOffsetAsUtc) {
  struct Case {
    std::string text;
    nanoseconds extra;
  };
  // 12:00 at +02:00 and 09:30 at -00:30 both name 10:00 UTC. The ten-digit fraction still reads as
  // 123456789 ns.
  const Case cases[] = {
      {"2024-03-01T10:00:00+00:00", nanoseconds{0}},
      {"2024-03-01t10:00:00Z", nanoseconds{0}},
      {"2024-03-01 10:00:00z", nanoseconds{0}},
      {"2024-03-01T12:00:00+02:00", nanoseconds{0}},
      {"2024-03-01T09:30:00.25-00:30", milliseconds{250}},
      {"2024-03-01T10:00:00.1234567891+00:00", nanoseconds{123456789}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_rfc3339(c.text), march_first_ten(c.extra)) << c.text;
}

TEST(StoredTimestamp, RejectsWhatIsNotATimestamp) {
  // Rejected inputs include a date with no time, a time with no offset, day 30 in February, hour
  // 24, an empty fraction, an offset without a colon, a trailing space and an unpadded month.
  const char* const bad[] = {"",
                             "not a date",
                             "2024-03-01",
                             "2024-03-01T10:00:00",
                             "2024-02-30T10:00:00Z",
                             "2024-03-01T24:00:00Z",
                             "2024-03-01T10:00:00.Z",
                             "2024-03-01T10:00:00+0000",
                             "2024-03-01T10:00:00Z ",
                             "2024-3-01T10:00:00Z"};
  for (const char* text : bad) EXPECT_FALSE(parse_rfc3339(text).has_value()) << text;
}

TEST(StoredTimestamp, DamagedTextReadsAsTheCurrentTime) {
  auto before = system_clock::now();
  Timestamp read = parse_stored_timestamp("yesterday");
  auto after = system_clock::now();
  // parse_stored_timestamp returns a value here rather than failing. The lower bound allows one
  // millisecond below the clock reading taken before the call.
  EXPECT_GE(read, time_point_cast<nanoseconds>(before) - milliseconds{1});
  EXPECT_LE(read, time_point_cast<nanoseconds>(after));
}

}  // namespace
}  // namespace veltraxin::persistence
