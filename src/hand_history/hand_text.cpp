/*
 * Supplies the text helpers the room parsers share: byte-level string utilities, white-space
 * trimming and splitting over UTF-8 bytes, reading of money and decimals, parsing of cards, seats
 * and dates, filtering of streets, and the game-name tests used on hand headers. Every white-space
 * trim and split goes through `white_space_length`, so they all agree on what counts as a space.
 * The money readers reduce a text to a bare decimal and pass it to `read_decimal`, which returns a
 * failure as reason text that `money_amount_error` wraps with the original input.
 */
#include "hand_history/hand_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace veltraxin::hand_history {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string remove_all(std::string text, std::string_view part) {
  // The search resumes at `at`, not after it, because the erase pulled the following text into
  // place: removing "ab" from "xabab" erases at 1 to give "xab", then at 1 again to give "x".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
    text.erase(at, part.size());
  }
  return text;
}

// There is always at least one piece: a text without the separator gives itself, an empty text
// gives one empty piece, and "a,,b" split at "," gives "a", "" and "b".
std::vector<std::string_view> split_at(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

std::string_view strip_trailing(std::string_view text, std::string_view suffix) {
  while (ends_with(text, suffix)) text.remove_suffix(suffix.size());
  return text;
}

std::string join_lines(const std::vector<std::string_view>& lines) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A newline goes only between lines and never after the last, so "a" and "b" give "a\nb".
    if (i > 0) joined += '\n';
    joined += lines[i];
  }
  return joined;
}

std::optional<double> tolerated_money(std::string_view text, MoneyReader read) {
  auto amount = read(text);
  // Both a reader error and an accepted "inf" or "nan" give none, with no reason kept.
  if (!amount.ok() || !std::isfinite(*amount)) return std::nullopt;
  return *amount;
}

Result<double> finite_money(std::string_view text, MoneyReader read) {
  VX_TRY(double amount, read(text));
  // A reader error passes through unchanged; only an accepted "inf" or "nan" gets this message.
  if (!std::isfinite(amount)) return money_amount_error(text, "invalid float literal");
  return amount;
}

namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    // Only ASCII letters are folded; every other byte must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The shape of a decimal literal: digits with at most one point (at least one
// digit on some side), then an optional exponent with its own digits.
bool is_decimal_literal(std::string_view s) {
  // "12", ".5", "5." and "1.5e-3" pass; ".", "e5", "1e" and "+1" fail, since callers strip any
  // sign first.
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

std::size_t white_space_length(std::string_view text, std::size_t pos) {
  // Returns the byte length, 1 to 3, of the white-space character starting at `pos`, or 0. A byte
  // past the end reads as 0, which matches no pattern, so a sequence cut off by the end counts as
  // no white space.
  auto byte = [&](std::size_t i) -> unsigned {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  unsigned c = byte(pos);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && (byte(pos + 1) == 0x85 || byte(pos + 1) == 0xA0)) return 2;
  if (c == 0xE1 && byte(pos + 1) == 0x9A && byte(pos + 2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && byte(pos + 1) == 0x80) {
    unsigned d = byte(pos + 2);
    // U+2000..U+200A, U+2028, U+2029, U+202F
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;
  }
  if (c == 0xE2 && byte(pos + 1) == 0x81 && byte(pos + 2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && byte(pos + 1) == 0x80 && byte(pos + 2) == 0x80) return 3;  // U+3000
  return 0;
}

namespace {

// The length of the white-space character that ends just before `end`.
std::size_t white_space_length_before(std::string_view text, std::size_t end) {
  // Lengths 1, 2 and 3 are tried in turn, and the first whose character read from `end - len` is
  // white space of exactly that length wins. A continuation byte alone reads as 0, so a three-byte
  // space at the end fails at 1 and 2 and matches at 3.
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    if (white_space_length(text, end - len) == len) return len;
  }
  return 0;
}

bool is_leap_year(int year) {
  // Gregorian rule: a year divisible by 100 is a leap year only when it is also divisible by 400.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap_year(year)) return 29;
  // The month must be 1 to 12; `parse_hand_date_time` checks it before calling.
  return kDays[static_cast<std::size_t>(month - 1)];
}

}  // namespace

std::string_view trim_leading_white_space_from(std::string_view text) {
  std::size_t pos = 0;
  // White space is skipped whole character by whole character, so a multi-byte space is never
  // split.
  while (pos < text.size()) {
    std::size_t len = white_space_length(text, pos);
    if (len == 0) break;
    pos += len;
  }
  return text.substr(pos);
}

std::string_view trim_trailing_white_space(std::string_view text) {
  std::size_t end = text.size();
  // The text is walked backwards by whole characters through `white_space_length_before`, so a
  // multi-byte space at the end goes as one unit.
  while (end > 0) {
    std::size_t len = white_space_length_before(text, end);
    if (len == 0) break;
    end -= len;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  return trim_trailing_white_space(trim_leading_white_space(text));
}

bool is_blank(std::string_view text) {
  // The first character that is not white space decides; the end needs no
  // trimming.
  return trim_leading_white_space(text).empty();
}

// Runs of white space of any width separate pieces, and no piece is empty: "a  b " gives "a" and
// "b", and a text of only white space gives none. Other bytes advance one at a time, and a
// continuation byte never matches a space pattern, so a multi-byte character stays inside its
// piece.
std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t pos = 0;
  std::size_t start = 0;
  while (pos < text.size()) {
    std::size_t len = white_space_length(text, pos);
    if (len == 0) {
      ++pos;
      continue;
    }
    if (pos > start) pieces.push_back(text.substr(start, pos - start));
    pos += len;
    start = pos;
  }
  if (pos > start) pieces.push_back(text.substr(start, pos - start));
  return pieces;
}

// One '\r' before each '\n' is dropped, and a final newline adds no empty line: "a\r\nb\n" gives
// "a" and "b", "a\n\nb" gives "a", "" and "b", and an empty text gives no lines.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = next;
  }
  return lines;
}

// The first `prefix` is used, then the first `suffix` after it: "Seat 3: x" with "Seat " and ":"
// gives "3". None when either is missing.
std::optional<std::string_view> text_between(std::string_view text, std::string_view prefix,
                                             std::string_view suffix) {
  std::size_t at = text.find(prefix);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(at + prefix.size());
  std::size_t end = rest.find(suffix);
  if (end == std::string_view::npos) return std::nullopt;
  return rest.substr(0, end);
}

Error money_amount_error(std::string_view text, std::string_view reason) {
  return make_error(fmt::format("Invalid money amount '{}': {}", text, reason));
}

// Returns none and sets `out` on success; otherwise returns the reason text and leaves `out` as it
// was.
std::optional<std::string_view> read_decimal(std::string_view cleaned, double& out) {
  if (cleaned.empty()) return "cannot parse float from empty string";
  std::string_view body = cleaned;
  bool negative = false;
  // The sign is taken off here so that the infinity and NaN words and the literal check all see
  // the bare body; `from_chars` would refuse a leading '+'.
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity")) {
    out = negative ? -std::numeric_limits<double>::infinity()
                   : std::numeric_limits<double>::infinity();
    return std::nullopt;
  }
  if (equals_ignoring_ascii_case(body, "nan")) {
    out = std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
  }
  if (!is_decimal_literal(body)) return "invalid float literal";
  double value = 0.0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (end != body.data() + body.size()) return "invalid float literal";
  // `from_chars` leaves `value` untouched on this error, which is why `strtod` has to supply the
  // result.
  if (ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity and underflow as zero, as a float literal
    // does; strtod gives exactly that for a literal of this shape.
    std::string copy(body);
    value = std::strtod(copy.c_str(), nullptr);
  }
  out = negative ? -value : value;
  return std::nullopt;
}

std::optional<std::string_view> read_decimal_with_suffix(std::string_view cleaned, double& out) {
  // A single character, or any ending other than 'k' or 'M', is read as a plain decimal, so "k"
  // alone fails and so does "5m", since lower-case m is no suffix.
  if (cleaned.size() < 2 || (cleaned.back() != 'k' && cleaned.back() != 'M')) {
    return read_decimal(cleaned, out);
  }
  std::string_view digits = cleaned.substr(0, cleaned.size() - 1);
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // Only a plain decimal takes a suffix; it is read with the matching
  // exponent so that "15.52k" is exactly 15520, not 15.52 * 1000.
  if (digits.find_first_of("eE") != std::string_view::npos || !is_decimal_literal(digits)) {
    return "invalid float literal";
  }
  // The number is copied without its suffix and given "e3" or "e6": "-2k" becomes "-2e3" and reads
  // as -2000. More than 61 characters before the suffix are refused, so the two added characters
  // always fit.
  char scaled[64];
  std::size_t length = cleaned.size() - 1;
  if (length + 3 > sizeof scaled) return "invalid float literal";
  std::copy(cleaned.begin(), cleaned.end() - 1, scaled);
  scaled[length] = 'e';
  scaled[length + 1] = cleaned.back() == 'k' ? '3' : '6';
  return read_decimal(std::string_view(scaled, length + 2), out);
}

// Leading '$' signs and every comma are removed before reading: "$1,234.50" reads as 1234.5, " $$5
// " as 5 and "1,2" as 12. Suffixes are not accepted here, so "5k" fails; the error quotes the
// untrimmed input.
Result<double> parse_money_amount(std::string_view text) {
  std::string_view trimmed = trim_white_space(text);
  while (!trimmed.empty() && trimmed.front() == '$') trimmed.remove_prefix(1);
  std::string cleaned;
  cleaned.reserve(trimmed.size());
  for (char c : trimmed) {
    if (c != ',') cleaned += c;
  }
  double value = 0.0;
  if (auto reason = read_decimal(cleaned, value)) return money_amount_error(text, *reason);
  return value;
}

// Brackets are stripped only from the ends of each piece: "[Ah Kd]" gives "Ah" and "Kd", and a
// lone "[" or "[]" gives nothing.
std::vector<std::string> parse_card_tokens(std::string_view text) {
  std::vector<std::string> cards;
  for (std::string_view piece : split_white_space(text)) {
    while (!piece.empty() && (piece.front() == '[' || piece.front() == ']')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == '[' || piece.back() == ']')) piece.remove_suffix(1);
    if (!piece.empty()) cards.emplace_back(piece);
  }
  return cards;
}

// Every closed bracket group is read in order: "[Ah Kd 2c] [7s]" gives four cards. Text after a
// '[' with no closing ']' is ignored.
std::vector<std::string> parse_board_cards(std::string_view line) {
  std::vector<std::string> cards;
  std::string_view rest = line;
  for (;;) {
    std::size_t open = rest.find('[');
    if (open == std::string_view::npos) break;
    std::size_t close = rest.find(']', open + 1);
    if (close == std::string_view::npos) break;
    for (auto& card : parse_card_tokens(rest.substr(open + 1, close - open - 1))) {
      cards.push_back(std::move(card));
    }
    rest = rest.substr(close + 1);
  }
  return cards;
}

// "+3" gives 3 and "007" gives 7; "256", "-1" and "" give none. The check runs after each digit,
// so a long run of digits cannot overflow `value`.
std::optional<std::uint8_t> parse_seat_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

std::vector<ImportedStreetActions> retain_dealt_streets(std::vector<ImportedStreetActions> groups,
                                                        std::size_t board_cards) {
  std::vector<ImportedStreetActions> kept;
  kept.reserve(groups.size());
  for (auto& group : groups) {
    bool keep = false;
    switch (group.street) {
      case ActionStreet::Preflop:
        keep = true;
        break;
      case ActionStreet::Flop:
        keep = board_cards >= 3;
        break;
      case ActionStreet::Turn:
        keep = board_cards >= 4;
        break;
      case ActionStreet::River:
        keep = board_cards >= 5;
        break;
      case ActionStreet::Showdown:
      case ActionStreet::Summary:
        keep = !group.actions.empty();
        break;
    }
    if (keep) kept.push_back(std::move(group));
  }
  return kept;
}

// Accepts exactly a four-digit year, '/', a month of one or two digits, '/', a day of one or two
// digits, a space, an hour of one or two digits, then ':' and two-digit minutes, then ':' and
// two-digit seconds. The parsed time is taken as UTC.
Result<Timestamp> parse_hand_date_time(std::string_view text) {
  std::size_t pos = 0;
  // Digits are taken greedily up to `max_digits`, and a shortfall says "premature end" only at the
  // end of the text. A year written "12345" reads as 1234, and then the '/' check meets the 5.
  auto number = [&](std::size_t min_digits, std::size_t max_digits, int& out) -> Status {
    std::size_t count = 0;
    int value = 0;
    while (count < max_digits && pos < text.size() && is_digit(text[pos])) {
      value = value * 10 + (text[pos] - '0');
      ++pos;
      ++count;
    }
    if (count < min_digits) {
      if (pos >= text.size()) return make_error("premature end of input");
      return make_error("input contains invalid characters");
    }
    out = value;
    return {};
  };
  auto literal = [&](char c) -> Status {
    if (pos >= text.size()) return make_error("premature end of input");
    if (text[pos] != c) return make_error("input contains invalid characters");
    ++pos;
    return {};
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  VX_CHECK(number(4, 4, year));
  VX_CHECK(literal('/'));
  VX_CHECK(number(1, 2, month));
  VX_CHECK(literal('/'));
  VX_CHECK(number(1, 2, day));
  VX_CHECK(literal(' '));
  VX_CHECK(number(1, 2, hour));
  VX_CHECK(literal(':'));
  VX_CHECK(number(2, 2, minute));
  VX_CHECK(literal(':'));
  VX_CHECK(number(2, 2, second));
  if (pos != text.size()) return make_error("trailing input");
  // The month is tested before `days_in_month` is called; `||` stops at the first failed test, so
  // that call only ever sees 1 to 12.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return make_error("input is out of range");
  }
  using namespace std::chrono;
  auto ymd =
      year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                     std::chrono::day{static_cast<unsigned>(day)}};
  sys_seconds at = sys_days{ymd} + hours{hour} + minutes{minute} + seconds{second};
  // Instants are kept in nanoseconds, which reach only the years 1678 to
  // 2261; a header dated beyond them would overflow.
  if (at < time_point_cast<seconds>(Timestamp::min()) ||
      at > time_point_cast<seconds>(Timestamp::max())) {
    return make_error("input is out of range");
  }
  return Timestamp{at};
}

// Messages are joined with "; " and nothing trails the last; no messages give an empty string.
std::string join_validation_errors(const std::vector<std::string>& messages) {
  std::string joined;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i > 0) joined += "; ";
    joined += messages[i];
  }
  return joined;
}

std::optional<std::string> stakes_currency(std::string_view stakes) {
  // A currency word wins over any symbol in the same text; the symbols are tried after all words,
  // dollar first.
  for (std::string_view word : split_white_space(stakes)) {
    if (word == "USD" || word == "EUR" || word == "GBP") return std::string(word);
  }
  if (contains(stakes, "$")) return "USD";
  if (contains(stakes, "\xE2\x82\xAC")) return "EUR";
  if (contains(stakes, "\xC2\xA3")) return "GBP";
  return std::nullopt;
}

namespace {

char lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-insensitive over ASCII letters; `part` is written in lower case.
bool contains_lowered(std::string_view text, std::string_view part) {
  // Only the text's letters are lowered, so `part` must already be lower case to match.
  if (part.size() > text.size()) return false;
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < part.size() && lower_ascii(text[at + i]) == part[i]) ++i;
    if (i == part.size()) return true;
  }
  return false;
}

// The game words of the headers both rooms write.
bool names_a_game(std::string_view text) {
  // "hold" matches every spelling that `names_holdem` checks for.
  for (std::string_view word :
       {"hold", "omaha", "stud", "razz", "draw", "badugi", "courchevel", "lowball"}) {
    if (contains_lowered(text, word)) return true;
  }
  return false;
}

}  // namespace

// For "X (Hold'em No Limit, 0.5/1)" the bracket names a game, so "Hold'em No Limit" is returned;
// for "Hold'em No Limit (real money)" it does not, so the text before the bracket is returned. A
// piece with no " (" is returned trimmed.
std::string_view game_of_header_piece(std::string_view piece) {
  piece = trim_white_space(piece);
  std::size_t open = piece.find(" (");
  if (open == std::string_view::npos) return piece;
  std::string_view inside = piece.substr(open + 2);
  inside = inside.substr(0, inside.find(')'));
  inside = inside.substr(0, inside.find(','));
  if (names_a_game(inside)) return trim_white_space(inside);
  return trim_white_space(piece.substr(0, open));
}

bool names_holdem(std::string_view game) {
  // "Hold'em No Limit" and "holdem" pass; "6+ Hold'em", "Short Deck Hold'em" and "Omaha Hold'em"
  // fail.
  bool holdem = contains_lowered(game, "hold'em") || contains_lowered(game, "holdem") ||
                contains_lowered(game, "hold em");
  // 6+ (short-deck) Hold'em plays another deck and hand ranking.
  return holdem && !contains_lowered(game, "6+") && !contains_lowered(game, "short") &&
         !contains_lowered(game, "omaha");
}

Error not_holdem_error(std::string_view game) {
  // The message names whatever game text it is given, unchanged.
  return make_error(fmt::format("Not a Hold'em hand: {}", game));
}

}  // namespace veltraxin::hand_history
