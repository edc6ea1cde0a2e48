/*
 * Parses RFC 3339 date-times into a UTC Timestamp and writes a Timestamp back as UTC text. A
 * DateScanner walks the input as a string_view; each step either consumes its part or records one
 * message and returns false. parse_rfc3339 chains the steps with &&, so the first failing step's
 * message is the one reported. The scanned fields are then checked as a calendar date, shifted by
 * the offset and converted to nanoseconds since the epoch. write_rfc3339 splits an instant into
 * day and time of day and prints the shortest exact fraction.
 */
#include "json/timestamp.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace veltraxin::json {

namespace {

constexpr std::string_view kOutOfRange = "input is out of range";
constexpr std::string_view kInvalid = "input contains invalid characters";
constexpr std::string_view kTooShort = "premature end of input";
constexpr std::string_view kTooLong = "trailing input";

// A failed scan: the date parser's message.
struct ScanError {
  // Always one of the constexpr messages above, so the view stays valid after the scanner is gone.
  std::string_view message;
};

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view trim_start(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  return s;
}

// The text scanner of the date parser: each step consumes from s or names the failure.
class DateScanner {
 public:
  explicit DateScanner(std::string_view s) : s_(s) {}

  std::string_view rest() const { return s_; }
  void skip_spaces() { s_ = trim_start(s_); }

  // Between min_digits and max_digits decimal digits.
  bool number(std::size_t min_digits, std::size_t max_digits, std::int64_t& value) {
    // Too few characters left reads as a premature end. A non-digit within the first min_digits is
    // invalid, while one after them just ends the number.
    if (s_.size() < min_digits) return fail(kTooShort);
    value = 0;
    std::size_t i = 0;
    for (; i < s_.size() && i < max_digits; ++i) {
      if (!is_digit(s_[i])) {
        if (i < min_digits) return fail(kInvalid);
        break;
      }
      // Keeps value * 10 + 9 within int64. It only matters for a signed year, whose digit count is
      // unbounded.
      if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return fail(kOutOfRange);
      value = value * 10 + (s_[i] - '0');
    }
    s_.remove_prefix(i);
    return true;
  }

  // A numeric field after optional whitespace, checked against its range.
  bool field(std::size_t width, std::int64_t lo, std::int64_t hi, std::int64_t& value) {
    skip_spaces();
    if (!number(1, width, value)) return false;
    // A month of "13" reads fine as a number but is refused here as out of range.
    if (value < lo || value > hi) return fail(kOutOfRange);
    return true;
  }

  // The year: up to four digits, or a sign and any number of digits.
  bool year(std::int64_t& value) {
    skip_spaces();
    // A sign lets the year take any number of digits, as in "+12345". Without a sign, a fifth
    // digit is left for the following '-' literal, which then fails.
    if (!s_.empty() && (s_.front() == '-' || s_.front() == '+')) {
      bool negative = s_.front() == '-';
      s_.remove_prefix(1);
      if (!number(1, std::numeric_limits<std::size_t>::max(), value)) return false;
      if (negative) value = -value;
    } else if (!number(1, 4, value)) {
      return false;
    }
    // Bounding to int32 lets the cast to int in parse_rfc3339 keep the value; the calendar limit
    // of ±32767 is checked there.
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
      return fail(kOutOfRange);
    return true;
  }

  bool literal(char c) {
    skip_spaces();
    if (s_.empty()) return fail(kTooShort);
    if (s_.front() != c) return fail(kInvalid);
    s_.remove_prefix(1);
    return true;
  }

  bool date_time_separator() {
    // No spaces are skipped here, because a space is itself an accepted separator; field() skips
    // any further ones before the hour.
    if (s_.empty()) return fail(kTooShort);
    char c = s_.front();
    if (c != 'T' && c != 't' && c != ' ') return fail(kInvalid);
    s_.remove_prefix(1);
    return true;
  }

  // An optional fraction of a second: up to nine digits count, further ones are dropped.
  bool fraction(std::int64_t& nanos) {
    nanos = 0;
    // The point must follow the seconds directly. After a space, the '.' is left for offset(),
    // which refuses it as invalid.
    if (s_.empty() || s_.front() != '.') return true;
    s_.remove_prefix(1);
    std::size_t before = s_.size();
    if (!number(1, 9, nanos)) return false;
    // Scales to nanoseconds by the digits actually read: ".5" reads 5 with one digit, and eight
    // multiplications give 500000000. Digits past the ninth are dropped below, which truncates
    // rather than rounds.
    for (std::size_t digits = before - s_.size(); digits < 9; ++digits) nanos *= 10;
    while (!s_.empty() && is_digit(s_.front())) s_.remove_prefix(1);
    return true;
  }

  // Z, UTC (any case) or a signed offset of hours and minutes; seconds east of UTC.
  bool offset(std::int64_t& seconds) {
    skip_spaces();
    seconds = 0;
    // OR-ing 0x20 folds ASCII upper-case letters to lower case, so "UTC", "utc" and "Utc" all
    // match.
    if (s_.size() >= 3 && (s_[0] | 0x20) == 'u' && (s_[1] | 0x20) == 't' && (s_[2] | 0x20) == 'c') {
      s_.remove_prefix(3);
      return true;
    }
    if (!s_.empty() && (s_.front() == 'Z' || s_.front() == 'z')) {
      s_.remove_prefix(1);
      return true;
    }
    bool negative;
    if (s_.empty()) return fail(kTooShort);
    if (s_.front() == '+' || s_.front() == '-') {
      negative = s_.front() == '-';
      s_.remove_prefix(1);
    } else if (s_.starts_with("\u2212")) {  // the Unicode minus sign
      negative = true;
      // The Unicode minus sign takes three bytes in UTF-8.
      s_.remove_prefix(3);
    } else {
      return fail(kInvalid);
    }
    if (s_.size() < 2) return fail(kTooShort);
    if (!is_digit(s_[0]) || !is_digit(s_[1])) return fail(kInvalid);
    // Any two digits are taken as hours here; an offset of a day or more is refused later in
    // parse_rfc3339.
    std::int64_t hours = (s_[0] - '0') * 10 + (s_[1] - '0');
    s_.remove_prefix(2);
    while (!s_.empty() && (s_.front() == ':' || is_space(s_.front()))) s_.remove_prefix(1);
    if (s_.size() < 2) return fail(kTooShort);
    // "+05:75" is out of range, while a non-digit in either place is invalid.
    if (s_[0] >= '6' && s_[0] <= '9' && is_digit(s_[1])) return fail(kOutOfRange);
    if (s_[0] < '0' || s_[0] > '5' || !is_digit(s_[1])) return fail(kInvalid);
    std::int64_t minutes = (s_[0] - '0') * 10 + (s_[1] - '0');
    s_.remove_prefix(2);
    // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800.
    seconds = hours * 3600 + minutes * 60;
    if (negative) seconds = -seconds;
    return true;
  }

  ScanError error() const { return {error_}; }

 private:
  bool fail(std::string_view message) {
    error_ = message;
    return false;
  }

  std::string_view s_;
  std::string_view error_;
};

}  // namespace

Result<Timestamp> parse_rfc3339(std::string_view text) {
  DateScanner scan(text);
  std::int64_t year, month, day, hour, minute, second, nanos, offset;
  bool scanned = scan.year(year) && scan.literal('-') && scan.field(2, 1, 12, month) &&
                 scan.literal('-') && scan.field(2, 1, 31, day) && scan.date_time_separator() &&
                 scan.field(2, 0, 23, hour) && scan.literal(':') && scan.field(2, 0, 59, minute) &&
                 scan.literal(':') && scan.field(2, 0, 60, second) && scan.fraction(nanos) &&
                 scan.offset(offset);
  // On failure some fields are left unset, but only the scanner's message is used.
  if (!scanned) return Error{std::string(scan.error().message)};
  if (!trim_start(scan.rest()).empty()) return Error{std::string(kTooLong)};

  using namespace std::chrono;
  year_month_day date{std::chrono::year(static_cast<int>(year)),
                      std::chrono::month(static_cast<unsigned>(month)),
                      std::chrono::day(static_cast<unsigned>(day))};
  // ok() refuses days past the month's end, which field(2, 1, 31) lets through. The year bounds
  // match std::chrono::year's range.
  if (!date.ok() || year < -32767 || year > 32767) return Error{std::string(kOutOfRange)};
  // The offset is subtracted from local time to reach UTC: 12:00:00 at +05:30 is 43200 - 19800 =
  // 23400 seconds into the day, which is 06:30 UTC.
  if (offset <= -86400 || offset >= 86400) return Error{std::string(kOutOfRange)};
  // A leap second (60) is the last second of its minute stretched: it lands on the
  // next minute's first instant.
  std::int64_t utc_seconds = sys_days(date).time_since_epoch().count() * 86400 + hour * 3600 +
                             minute * 60 + second - offset;
  // One second below max / 1e9 leaves room to add nanos (under 1e9) after the multiplication
  // without overflowing int64.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
  if (utc_seconds > kLimit || utc_seconds < -kLimit) return Error{std::string(kOutOfRange)};
  return Timestamp(nanoseconds(utc_seconds * 1'000'000'000 + nanos));
}

void write_rfc3339(std::string& out, Timestamp t) {
  using namespace std::chrono;
  // floor, unlike truncation, puts an instant before the epoch on its own day, so the time of day
  // is never negative.
  auto day_start = floor<days>(t);
  year_month_day date(day_start);
  hh_mm_ss<nanoseconds> time(t - day_start);
  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02lld",
                        static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                        static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                        static_cast<int>(time.minutes().count()),
                        static_cast<long long>(time.seconds().count()));
  out.append(buf, static_cast<std::size_t>(n));
  long long nanos = time.subseconds().count();
  // A zero fraction prints nothing. Otherwise the fewest of 3, 6 or 9 digits that hold it exactly:
  // 120000000 ns prints ".120", 2000 ns ".000002" and 1500 ns ".000001500".
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0) {
      n = std::snprintf(buf, sizeof buf, ".%03lld", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      n = std::snprintf(buf, sizeof buf, ".%06lld", nanos / 1'000);
    } else {
      n = std::snprintf(buf, sizeof buf, ".%09lld", nanos);
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  // The text is always in UTC, so the offset written is always Z.
  out += 'Z';
}

std::string format_rfc3339(Timestamp t) {
  std::string out;
  write_rfc3339(out, t);
  return out;
}

}  // namespace veltraxin::json
