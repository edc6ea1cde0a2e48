#pragma once
// PokerStars hand histories: detecting them, cutting a text into hands, and
// reading one hand into an `ImportedHand`.
//
// Amounts stay in the unit the text prints (currency units at cash tables,
// chips in tournaments). The date is the wall-clock time the header prints,
// taken as UTC without conversion; when the client prints local time and the
// ET time in brackets, the ET one is read, which is the clock the one-time
// headers use, so all hands of a player sort on one clock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "hand_history/hand_history_parser.h"
#include "hand_history/hand_walk.h"
#include "hand_history/imported_hand.h"

namespace veltraxin::hand_history {

inline constexpr std::string_view kPokerStarsParserVersion = "pokerstars-txt/v8";

// A hand starts with one of these at the start of a line; Zoom (fast-fold)
// tables print the second.
inline constexpr std::string_view kPokerStarsHandMarker = "PokerStars Hand #";
inline constexpr std::string_view kPokerStarsZoomHandMarker = "PokerStars Zoom Hand #";
// Older clients headed their hands so; no parser here reads them.
inline constexpr std::string_view kPokerStarsLegacyHandMarker = "PokerStars Game #";

// The start of the line naming the table, printed once in every hand,
// directly after its header.
inline constexpr std::string_view kPokerStarsTableLine = "Table '";

// The marker `line` begins with, if any.
std::optional<std::string_view> pokerstars_marker_at_start(std::string_view line);

// True when the text holds a hand marker exactly as written.
bool detect_pokerstars_text(std::string_view text);
// True for a line of a hand's seat list, exactly "Seat 3: name (" then an
// amount, " in chips", perhaps ", $2.50 bounty", ")", and perhaps " is
// sitting out" or " out of hand" with its reason. The summary's "Seat 3:
// name (big blind) collected ($0.24)" is none, and nor is the summary line of
// a player whose name holds brackets ("Seat 2: Roni (in chips) folded before
// Flop").
bool is_pokerstars_seat_list_line(std::string_view line);

// The hand blocks of a text, cut as split_hand_blocks cuts them: a new block
// at every marker, also one in the middle of a line, at a Winamax or older
// PokerStars header, at a second table line of either room's form, and at a
// seat list after the hand's own seat list has ended.
std::vector<std::string> split_pokerstars_hands(std::string_view text);
// Every hand of the text, the ones that fail set aside; the text fails only
// when none of its hands reads. Hands of games other than Hold'em fail.
Result<ParsedHandText> parse_pokerstars_text(std::string_view text);

Result<ImportedHand> parse_pokerstars_hand(std::string_view text);

// "name: calls $1" and the like; none for blinds, shows, chat and lines
// without ": ". An amount that does not read is left out, the action stays.
// The player is the longest seat name the line begins with before ": ", so
// a name holding ": " stays whole; without one, the text before the first
// ": ".
std::optional<ImportedAction> parse_pokerstars_action_line(std::string_view line);
std::optional<ImportedAction> parse_pokerstars_action_line(
    std::string_view line, const std::vector<ImportedPlayer>& seats);
// The same, telling the hand walk whether the player holds a seat and every
// amount read. The endings clients write after an amount (" and is all-in",
// " and has reached the $80 cap") are no part of it.
std::optional<ActionRead> read_pokerstars_action(std::string_view line,
                                                 const std::vector<ImportedPlayer>& seats);

// The header's date piece as a UTC time; the error is the reason only.
Result<Timestamp> parse_pokerstars_date(std::string_view header);

struct PokerStarsTournament {
  std::string id;
  TournamentSubFormat sub_format = TournamentSubFormat::MttRegular;
};
// None for a cash hand (no all-digit "Tournament #" number in the header).
std::optional<PokerStarsTournament> classify_pokerstars_tournament(
    std::string_view header, const std::vector<std::string_view>& lines);
std::optional<std::uint32_t> parse_satellite_seat_count(std::string_view header);
std::optional<std::uint32_t> parse_number_before(std::string_view text, std::size_t position);
std::optional<double> parse_seat_bounty(std::string_view seat_line);

// A PokerStars amount: "$", "€" and "£" in front are dropped, then as
// `parse_money_amount`. The finite form refuses inf and nan, which no
// amount can be and which a stored hand could not hold.
Result<double> parse_pokerstars_money(std::string_view text);
Result<double> parse_pokerstars_finite_money(std::string_view text);

}  // namespace veltraxin::hand_history
