/*
 * Converts instants to and from the text kept in timestamp columns. format_stored_timestamp splits
 * an instant into a calendar day and the time since midnight. It prints each field at a fixed
 * width, adds the shortest exact fraction from fraction_text, and ends with +00:00. parse_rfc3339
 * walks the text once with a Cursor, reading fixed-width digit fields and single literal
 * characters in order, then checks ranges and shifts the local time by the offset to reach UTC.
 * parse_stored_timestamp wraps the parser so that text which does not parse yields the current
 * time instead of an error.
 */
#include "persistence/stored_timestamp.h"

#include <date/date.h>
#include <fmt/format.h>

#include <cstdint>

namespace veltraxin::persistence {

namespace {

using std::chrono::nanoseconds;

// Picks the shortest of 3, 6 or 9 digits that shows nanos exactly: 250000000 gives ".250",
// 250500000 gives ".250500" and 1 gives ".000000001". Zero adds no fraction at all.
std::string fraction_text(std::int64_t nanos) {
  if (nanos == 0) return "";
  if (nanos % 1'000'000 == 0) return fmt::format(".{:03}", nanos / 1'000'000);
  if (nanos % 1'000 == 0) return fmt::format(".{:06}", nanos / 1'000);
  return fmt::format(".{:09}", nanos);
}

// A cursor over the text that reads fixed-width decimal fields.
struct Cursor {
  std::string_view text;
  std::size_t pos = 0;

  // Reads exactly width digits. On a short text or a non-digit it returns false and leaves both
  // pos and out unchanged, so a failed field consumes nothing.
  bool digits(std::size_t width, int& out) {
    if (pos + width > text.size()) return false;
    int value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      char c = text[pos + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    pos += width;
    out = value;
    return true;
  }

  // Consumes one character only when it matches, which lets the parser try alternatives such as
  // 'T', 't' and ' ' in turn.
  bool literal(char expected) {
    if (pos >= text.size() || text[pos] != expected) return false;
    ++pos;
    return true;
  }

  bool at_end() const { return pos == text.size(); }
  char peek() const { return pos < text.size() ? text[pos] : '\0'; }
};

}  // namespace

std::string format_stored_timestamp(Timestamp instant) {
  // Flooring to days keeps since_midnight non-negative even for instants before the epoch, so
  // every field below stays in its normal range.
  auto day = date::floor<date::days>(instant);
  date::year_month_day ymd{day};
  auto since_midnight = instant - day;
  auto hours = std::chrono::duration_cast<std::chrono::hours>(since_midnight);
  auto minutes = std::chrono::duration_cast<std::chrono::minutes>(since_midnight - hours);
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_midnight - hours - minutes);
  auto nanos = (since_midnight - hours - minutes - seconds).count();
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}+00:00", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                     hours.count(), minutes.count(), seconds.count(), fraction_text(nanos));
}

std::optional<Timestamp> parse_rfc3339(std::string_view text) {
  Cursor in{text};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!in.digits(4, year) || !in.literal('-') || !in.digits(2, month) || !in.literal('-') ||
      !in.digits(2, day)) {
    return std::nullopt;
  }
  if (!(in.literal('T') || in.literal('t') || in.literal(' '))) return std::nullopt;
  if (!in.digits(2, hour) || !in.literal(':') || !in.digits(2, minute) || !in.literal(':') ||
      !in.digits(2, second)) {
    return std::nullopt;
  }
  std::int64_t nanos = 0;
  if (in.literal('.')) {
    int fraction_digits = 0;
    // Any number of fraction digits is accepted and scaled up afterwards: ".5" reads 5, and the
    // loop below turns it into 500000000 ns.
    while (in.peek() >= '0' && in.peek() <= '9') {
      // Digits beyond the ninth are below a nanosecond and are dropped.
      if (fraction_digits < 9) nanos = nanos * 10 + (in.peek() - '0');
      ++fraction_digits;
      ++in.pos;
    }
    // A dot with no digit after it is not a timestamp.
    if (fraction_digits == 0) return std::nullopt;
    for (int i = fraction_digits; i < 9; ++i) nanos *= 10;
  }
  int offset_minutes = 0;
  if (in.literal('Z') || in.literal('z')) {
    offset_minutes = 0;
  } else {
    // sign is 0 when neither '+' nor '-' follows, and the check below turns that into a failure.
    int sign = in.literal('+') ? 1 : (in.literal('-') ? -1 : 0);
    int offset_hours = 0, offset_mins = 0;
    if (sign == 0 || !in.digits(2, offset_hours) || !in.literal(':') ||
        !in.digits(2, offset_mins) || offset_hours > 23 || offset_mins > 59) {
      return std::nullopt;
    }
    offset_minutes = sign * (offset_hours * 60 + offset_mins);
  }
  // Any text left after the offset rejects the whole string.
  if (!in.at_end()) return std::nullopt;
  // Fields are range-checked only after the whole text is read; a leap second written as 60 is
  // refused.
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                           date::day{static_cast<unsigned>(day)}};
  // ok() rejects impossible dates such as month 13 or February 30.
  if (!ymd.ok()) return std::nullopt;
  Timestamp local = date::sys_days{ymd} + std::chrono::hours{hour} + std::chrono::minutes{minute} +
                    std::chrono::seconds{second} + nanoseconds{nanos};
  // Subtracting the offset gives UTC: 10:00+02:00 becomes 08:00, and 10:00-05:00 becomes 15:00.
  return local - std::chrono::minutes{offset_minutes};
}

Timestamp parse_stored_timestamp(std::string_view text) {
  if (auto parsed = parse_rfc3339(text)) return *parsed;
  return now_utc();
}

}  // namespace veltraxin::persistence
