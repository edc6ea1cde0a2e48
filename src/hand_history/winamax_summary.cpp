#include "hand_history/winamax_summary.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace veltraxin::hand_history {

namespace {

constexpr std::string_view kSummaryMarker = "Winamax Poker - Tournament summary";
constexpr std::string_view kPrizePoolLabel = "Prizepool";
constexpr std::string_view kEuroSign = "\xE2\x82\xAC";  // U+20AC

// The line starting at `begin`: up to the next line feed, without a carriage
// return just before it.
std::string_view line_at(std::string_view text, std::size_t begin) {
  std::size_t end = text.find('\n', begin);
  std::string_view line = text.substr(begin, end == std::string_view::npos ? end : end - begin);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Bytes of the Unicode White_Space character at the start (or, `backwards`,
// at the end) of UTF-8 text; 0 when there is none.
std::size_t white_space_length(std::string_view text, bool backwards) {
  static constexpr std::array<std::string_view, 25> kWhiteSpace = {
      "\t",           "\n",           "\v",
      "\f",           "\r",           " ",
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80",
      "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
      "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
      "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
      "\xE3\x80\x80"};
  for (std::string_view blank : kWhiteSpace) {
    if (backwards ? text.ends_with(blank) : text.starts_with(blank)) return blank.size();
  }
  return 0;
}

std::string_view trim_start(std::string_view text) {
  while (std::size_t n = white_space_length(text, /*backwards=*/false)) text.remove_prefix(n);
  return text;
}

std::string_view trim(std::string_view text) {
  text = trim_start(text);
  while (std::size_t n = white_space_length(text, /*backwards=*/true)) text.remove_suffix(n);
  return text;
}

std::string replace_char_in_text(std::string_view text, char from, char to) {
  std::string out(text);
  std::replace(out.begin(), out.end(), from, to);
  return out;
}

std::string keep_digits_and_point(std::string_view text) {
  std::string out;
  for (char c : text) {
    if ((c >= '0' && c <= '9') || c == '.') out += c;
  }
  return out;
}

// The digits inside the first line's last pair of parentheses.
std::optional<std::string> tournament_id_of(std::string_view first_line) {
  std::size_t close = first_line.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::size_t open = first_line.rfind('(', close);
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view id = first_line.substr(open + 1, close - open - 1);
  if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::string(id);
}

std::optional<std::string_view> prize_pool_line(std::string_view text) {
  for (std::size_t begin = 0; begin <= text.size();) {
    std::string_view line = line_at(text, begin);
    if (trim_start(line).starts_with(kPrizePoolLabel)) return line;
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) break;
    begin = end + 1;
  }
  return std::nullopt;
}

// Digits with at most one decimal point as a double. A figure too large for a
// double reads as infinity and one too small as zero, never as a failure.
std::optional<double> read_amount(const std::string& digits) {
  double value = 0.0;
  const char* end = digits.data() + digits.size();
  auto [stop, failure] = std::from_chars(digits.data(), end, value, std::chars_format::fixed);
  if (stop != end) return std::nullopt;
  if (failure == std::errc::result_out_of_range) {
    std::string_view whole(digits.data(), std::min(digits.find('.'), digits.size()));
    bool at_least_one = whole.find_first_not_of('0') != std::string_view::npos;
    return at_least_one ? HUGE_VAL : 0.0;
  }
  if (failure != std::errc{}) return std::nullopt;
  return value;
}

// Hundredths, rounded half away from zero; an amount beyond the signed 64-bit
// range is held at its largest value rather than wrapped or left undefined.
std::int64_t saturating_cents(double amount) {
  const double cents = std::round(amount * 100.0);
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (std::isnan(cents)) return 0;
  if (cents >= kTwoTo63) return INT64_MAX;
  if (cents < -kTwoTo63) return INT64_MIN;
  return static_cast<std::int64_t>(cents);
}

}  // namespace

bool is_winamax_tournament_summary(std::string_view text) {
  return line_at(text, 0).find(kSummaryMarker) != std::string_view::npos;
}

std::optional<WinamaxTournamentSummary> parse_winamax_tournament_summary(std::string_view text) {
  if (!is_winamax_tournament_summary(text)) return std::nullopt;
  std::optional<std::string> tournament_id = tournament_id_of(line_at(text, 0));
  if (!tournament_id) return std::nullopt;

  std::optional<std::string_view> line = prize_pool_line(text);
  if (!line) return std::nullopt;
  std::size_t colon = line->find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view value = line->substr(colon + 1);
  value = trim(value.substr(0, value.find(':')));

  std::optional<std::string> currency;
  if (value.find(kEuroSign) != std::string_view::npos) {
    currency = std::string(kEuroSign);
  } else if (value.find('$') != std::string_view::npos) {
    currency = "$";
  }

  // Winamax writes a decimal comma; a comma is therefore never a thousands mark.
  std::string digits = keep_digits_and_point(replace_char_in_text(value, ',', '.'));
  if (digits.empty()) return std::nullopt;
  std::optional<double> amount = read_amount(digits);
  if (!amount) return std::nullopt;
  std::int64_t cents = saturating_cents(*amount);
  if (cents < 1) return std::nullopt;
  return WinamaxTournamentSummary{std::move(*tournament_id), std::move(currency), cents};
}

}  // namespace veltraxin::hand_history
