#pragma once
// Winamax hand histories: detecting them, cutting a text into hands, and
// reading one hand into an `ImportedHand`.
//
// Two layouts are read: the plain text the Winamax client writes, and the
// forum layout where the street headings are bold markup ("[b]FLOP[/b]")
// with the cards on the next line. The forum layout is rewritten into the
// plain one first, so one grammar reads both; `raw_text` keeps the rewritten
// form.
//
// Amounts stay in the unit the text prints, with a comma always read as the
// decimal point ("1,50 €" is 1.5). The header's clock time is taken as UTC
// whatever zone word follows it. Blind posts are not kept as actions, and the
// result holds only what the hand prints (pot, rake, what the hero
// collected): `hero_net` stays absent.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "hand_history/hand_history_parser.h"
#include "hand_history/hand_walk.h"
#include "hand_history/imported_hand.h"

namespace veltraxin::hand_history {

inline constexpr std::string_view kWinamaxParserVersion = "winamax-txt/v9";
inline constexpr std::string_view kWinamaxHandMarker = "Winamax Poker -";
// The start of the line naming the table, printed once in every hand,
// directly after its header.
inline constexpr std::string_view kWinamaxTableLine = "Table: '";

class WinamaxParser final : public HandHistoryParser {
 public:
  bool detect(std::string_view text) const override;
  Result<ParsedHandText> parse(std::string_view text) const override;
  PokerRoom room() const override { return PokerRoom::Winamax; }
};

// Case-insensitive over ASCII letters: "winamax poker -" and "handid:".
bool detect_winamax_text(std::string_view text);

// The forum layout's lines rewritten into the plain layout; plain lines
// pass unchanged.
std::vector<std::string> rewrite_winamax_markup(std::string_view text);

// True for a line of a hand's seat list, "Seat 3: name (1500)" or "Seat 3:
// name (1500, 5€ bounty)", the brackets ending the line: the summary's
// "Seat 3: name (big blind) won 720" is none.
bool is_winamax_seat_list_line(std::string_view line);

// The hand texts, cut as split_hand_blocks cuts them: a new hand at every
// marker, also one in the middle of a line, at a PokerStars header, at a
// second table line or a PokerStars one, and at a seat list of either room
// after a section heading.
std::vector<std::string> split_winamax_hands(std::string_view text);

// Every hand of the text, the ones that fail set aside; the text fails only
// when none of its hands reads. Hands of games other than Hold'em fail.
Result<ParsedHandText> parse_winamax_text(std::string_view text);

Result<ImportedHand> parse_winamax_hand(std::string_view text);

// "1,50 €", "€0.02", "1 500": leading "$" and "€" and trailing "€" dropped,
// "," read as ".", spaces removed. inf and nan are read (the finite form
// refuses them); fails with "Invalid money amount '{text}': {reason}".
Result<double> parse_winamax_money_amount(std::string_view text);
Result<double> parse_winamax_finite_money(std::string_view text);

struct WinamaxSeat {
  std::uint8_t seat = 0;
  std::string name;
  double stack = 0.0;
  std::optional<double> bounty;
  bool operator==(const WinamaxSeat&) const = default;
};
// "Seat 3: name (1500, 10€ bounty)", perhaps followed by a note such as "is
// sitting out"; none for lines of another shape, such as
// the summary's "Seat 2: name (big blind) folded before Flop".
std::optional<WinamaxSeat> parse_winamax_seat_line(std::string_view line);

// "name raises 0.04€ to 0.06€ and is all-in" and the like; an amount that
// does not read is left out and the action stays. The player is the longest
// seat name the line begins with before a keyword, so a name holding a
// space or a keyword stays whole; without one, the text before the first
// keyword.
std::optional<ImportedAction> parse_winamax_action_line(std::string_view line);
std::optional<ImportedAction> parse_winamax_action_line(std::string_view line,
                                                        const std::vector<ImportedPlayer>& seats);
// The same, telling the hand walk whether the player holds a seat and every
// amount read. The ending " and is all-in" is no part of an amount.
std::optional<ActionRead> read_winamax_action(std::string_view line,
                                              const std::vector<ImportedPlayer>& seats);

// Forum card lines: "ah kd 10c" gives "Ah Kd Tc".
std::string normalize_winamax_card_line(std::string_view line);
std::string normalize_winamax_card_token(std::string_view token);

}  // namespace veltraxin::hand_history
