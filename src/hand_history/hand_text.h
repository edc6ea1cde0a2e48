#pragma once
// The small text routines both room parsers read hand-history lines with:
// lines, the text between two markers, money amounts, card tokens, seat
// numbers, the street groups a board reached, and joined check messages.
// Pure functions; white space here is Unicode's White_Space set, as names
// and amounts copied from clients may carry no-break or ideographic spaces.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "hand_history/imported_hand.h"

namespace veltraxin::hand_history {

bool is_digit(char c);
bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view part);
std::string remove_all(std::string text, std::string_view part);
// The pieces between every `separator`, empty ones kept; at least one piece.
std::vector<std::string_view> split_at(std::string_view text, std::string_view separator);
// `text` with every trailing repeat of `suffix` dropped.
std::string_view strip_trailing(std::string_view text, std::string_view suffix);
// The lines joined by line feeds, no line feed after the last.
std::string join_lines(const std::vector<std::string_view>& lines);

// The byte length of the white-space character starting at `pos`; 0 when
// the character there is not white space.
std::size_t white_space_length(std::string_view text, std::size_t pos);
std::string_view trim_white_space(std::string_view text);
// The text from its first character that is not white space.
std::string_view trim_leading_white_space_from(std::string_view text);
// The same, answered at once for the common line that starts with a printable
// ASCII character, which begins no white space: the text cut and the parsers
// trim every line they read.
inline std::string_view trim_leading_white_space(std::string_view text) {
  if (!text.empty()) {
    const auto first = static_cast<unsigned char>(text.front());
    if (first > 0x20 && first < 0x80) return text;
  }
  return trim_leading_white_space_from(text);
}
// The text up to its last character that is not white space.
std::string_view trim_trailing_white_space(std::string_view text);
bool is_blank(std::string_view text);
// The pieces between runs of white space, none of them empty.
std::vector<std::string_view> split_white_space(std::string_view text);

// Cut at every line feed; one carriage return is dropped from each line's end
// and a final line feed makes no empty last line.
std::vector<std::string_view> split_lines(std::string_view text);

// The text after the first `prefix` up to the first `suffix` after it.
std::optional<std::string_view> text_between(std::string_view text, std::string_view prefix,
                                             std::string_view suffix);

// A decimal number after trimming, dropping leading "$" and every ",".
// inf and nan are read too (callers that store amounts refuse them).
// Fails with "Invalid money amount '{text}': {reason}".
Result<double> parse_money_amount(std::string_view text);
// The same reading over a text the caller has already cleaned: none on
// success, else the reason ("cannot parse float from empty string",
// "invalid float literal").
std::optional<std::string_view> read_decimal(std::string_view cleaned, double& out);
// As `read_decimal`, also reading the thousands suffixes clients print on
// large amounts: "15.52k" is 15520 and "1.2M" 1200000.
std::optional<std::string_view> read_decimal_with_suffix(std::string_view cleaned, double& out);
Error money_amount_error(std::string_view text, std::string_view reason);

// A room's reading of one money amount.
using MoneyReader = Result<double> (*)(std::string_view);
// An amount the parse can go on without (ante, bounty, action, returned
// bet): unreadable or non-finite gives none.
std::optional<double> tolerated_money(std::string_view text, MoneyReader read);
// The amount as `read` gives it, refusing inf and nan, which no amount can
// be and which a stored hand could not hold.
Result<double> finite_money(std::string_view text, MoneyReader read);

// Card texts of a white-space separated list, brackets stripped.
std::vector<std::string> parse_card_tokens(std::string_view text);
// The cards of every complete [..] group of the line, in order.
std::vector<std::string> parse_board_cards(std::string_view line);
// "+"? digits, at most 255.
std::optional<std::uint8_t> parse_seat_number(std::string_view text);

// A header's date and time, "%Y/%m/%d %H:%M:%S" over the whole text, the
// hour with one or two digits (old headers print "9:26:31"), taken as UTC.
// The error is the reason alone ("premature end of input", "input contains
// invalid characters", "trailing input", "input is out of range").
Result<Timestamp> parse_hand_date_time(std::string_view text);

// Drops the Flop, Turn and River groups the board did not reach, and empty
// groups of any other street after Preflop.
std::vector<ImportedStreetActions> retain_dealt_streets(std::vector<ImportedStreetActions> groups,
                                                        std::size_t board_cards);

std::string join_validation_errors(const std::vector<std::string>& messages);

// The currency code of a stakes text: the word USD, EUR or GBP when the
// stakes carry one, else the sign of the amounts ($, euro, pound); none for play
// money and tournament chips, which carry neither.
std::optional<std::string> stakes_currency(std::string_view stakes);

// The game of a header's game piece, such as "Hold'em No Limit ($1/$2)": the
// text before the stakes in parentheses, or, for a mixed-game round written
// "HORSE (Razz Limit, $1/$2)", the game named inside them.
std::string_view game_of_header_piece(std::string_view piece);
// True when `game` names Hold'em (any betting limit), but not its 6+ or
// short-deck form.
bool names_holdem(std::string_view game);
// The refusal of a hand of another game: only Hold'em hands are stored.
Error not_holdem_error(std::string_view game);

// The message both parsers give a hand whose hero cannot be found.
inline constexpr std::string_view kMissingDealtTo = "Missing 'Dealt to' line for hero cards";

}  // namespace veltraxin::hand_history
