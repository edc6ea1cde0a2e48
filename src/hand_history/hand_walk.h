#pragma once
// The line walk both room parsers read one hand with: the hero's "Dealt to"
// line, the table name, antes, street headings, the pots the hero collected,
// the hand put together from what the walk found, and a text cut into hands
// with the ones that do not read set aside. Each room brings its own money
// reading and its own line grammar where the two texts differ.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "hand_history/hand_history_parser.h"
#include "hand_history/hand_text.h"
#include "hand_history/imported_hand.h"

namespace veltraxin::hand_history {

inline constexpr std::string_view kDealtTo = "Dealt to ";
inline constexpr std::string_view kSummaryHeading = "*** SUMMARY ***";
// Every section heading of a hand begins so ("*** HOLE CARDS ***").
inline constexpr std::string_view kSectionMark = "*** ";

struct HeroLookup {
  std::string name;
  std::vector<std::string> cards;
};

// A player's chat: "name said, \"text\"", the text being whatever a player or
// an onlooker typed. It is never a post, an action, a show, a deal, a seat, a
// heading or a header, whatever it quotes. A line is chat when some text (the
// name, which may hold ": " or quotes) comes before its first " said, \"" and
// it ends in a quote after that one, white space aside. No other line the
// clients write ends in a quote but one that ends in a name that does
// ("Uncalled bet ($1) returned to name"), and that reads as chat only if the
// name holds " said, \"" too.
bool reads_as_chat_line(std::string_view line);
// The same, answered at once for the common line that ends in a printable
// ASCII character other than a quote: the text cut and the walk ask it of
// every line.
inline bool is_chat_line(std::string_view line) {
  if (!line.empty()) {
    const auto last = static_cast<unsigned char>(line.back());
    if (last != '"' && last > 0x20 && last < 0x80) return false;
  }
  return reads_as_chat_line(line);
}

// The lines of one hand's text as the parsers read them: split as
// `split_lines` does, without its chat. The first line, the hand's header,
// stays whatever it is.
std::vector<std::string_view> hand_lines(std::string_view text);

// The first "Dealt to name [cards]" line; fails with `kMissingDealtTo`.
Result<HeroLookup> find_hero(const std::vector<std::string_view>& lines);
// The quoted name of the first line starting with `prefix` ("Table '"), up
// to the line's last quote: table names may hold an apostrophe themselves
// ("Hold'em(123703551)#07").
std::optional<std::string> find_table_name(const std::vector<std::string_view>& lines,
                                           std::string_view prefix);

// The longest seat name `line` begins with whose rest `fits`. Player names
// may hold spaces, colons and the words of an action line ("Keltu :D"), so
// a line is matched against the names the seat lines declared rather than
// cut at a separator.
template <class Fits>
std::optional<std::string_view> seat_name_at_start(std::string_view line,
                                                   const std::vector<ImportedPlayer>& seats,
                                                   Fits fits) {
  std::optional<std::string_view> best;
  for (const ImportedPlayer& seat : seats) {
    std::string_view name = seat.name;
    if (name.empty() || (best && name.size() <= best->size())) continue;
    if (line.substr(0, name.size()) != name || !fits(line.substr(name.size()))) continue;
    best = name;
  }
  return best;
}

// The state of the line walk over one hand.
struct HandWalk {
  explicit HandWalk(std::string hero_name) : hero(std::move(hero_name)) {}
  std::string hero;
  ActionStreet street = ActionStreet::Preflop;
  std::vector<ImportedPlayer> players;
  std::vector<ImportedStack> stacks;
  std::vector<ImportedBounty> bounties;
  std::vector<ImportedAnte> antes;
  std::vector<std::string> board;
  std::array<std::vector<ImportedAction>, 4> street_actions;  // Preflop to River
  std::vector<ShownHoleCards> shown;
  std::vector<std::string> summary_lines;
  std::optional<double> total_pot;
  std::optional<double> rake;
  std::optional<double> collected;
  double hero_blinds = 0.0;    // blind posts, which count toward the preflop total
  double hero_returned = 0.0;  // uncalled bets given back to the hero
};

// Which bracket of a "*** FLOP ***" line holds the flop: PokerStars prints
// only the one, Winamax may print the dealt cards before it.
enum class FlopBracket { First, Last };

// A hand prints each of its section headings once, in one order: a heading
// met again, one met after a heading that follows it, or one only the other
// room prints is what a text holding two hands' lines reads as. Fails with
// "section '*** FLOP ***' appears twice", "section '*** FLOP ***' comes after
// '*** RIVER ***'" or "section '*** PRE-FLOP ***' is not a PokerStars
// section". Headings neither room prints are left alone.
Status check_section_headings(const std::vector<std::string_view>& lines, PokerRoom room);

// A "*** FLOP ***" to "*** SUMMARY ***" heading moves the walk to its street
// and adds the cards it deals; false for any other line.
bool read_street_heading(HandWalk& walk, std::string_view line, FlopBracket flop);
// How a room writes its posts: "name: posts small blind $0.01" and "name:
// posts the ante 10" at PokerStars, "name posts big blind 0.02€" and "name
// posts ante 25" at Winamax.
struct PostGrammar {
  std::string_view marker;      // ": posts ", " posts "
  std::string_view ante_words;  // "the ante ", "ante "
  MoneyReader money;
};

// A post of a blind or an ante: the ante is kept, a blind the hero posts
// counts toward the hero's preflop total. False for a line that is no post;
// a post by a player without a seat, or whose amount does not read, refuses
// the hand.
Result<bool> read_post_line(HandWalk& walk, std::string_view line, const PostGrammar& grammar);

// A showdown line's player (the text before `name_end`, trimmed) and the
// cards of its first [..] group; gives the player.
std::string_view add_shown_cards(HandWalk& walk, std::string_view line, std::size_t name_end);

// The text of an amount without what the clients write after it: " and is
// all-in" (and anything after that), " and has reached the $80 cap" (capped
// tables), " out of position" (a blind posted on arrival).
std::string_view without_amount_ending(std::string_view text);

// Whether a seat line declared `name`.
bool holds_seat(const std::vector<ImportedPlayer>& seats, std::string_view name);
// Every player who posts, acts, shows or is dealt cards holds a seat: a line
// naming another is what a text holding two hands' lines reads as. Fails with
// "player 'Cid' acts but holds no seat", `deed` being "posts", "acts", "shows"
// or "is dealt cards". A hand without seats and a blank name pass here: they
// are refused for what they are.
Status check_seated(const std::vector<ImportedPlayer>& seats, std::string_view name,
                    std::string_view deed);

// An action a room read off a line, with what the walk checks of it: the
// player it names holds a seat, and every amount the line writes reads.
struct ActionRead {
  ImportedAction action;
  bool seated = false;
  bool amounts_read = true;

  // An amount of the line, as `money` reads it; one that does not read is
  // left out of the action and noted.
  std::optional<double> amount_of(std::string_view text, MoneyReader money);
};

// How a room reads the lines under a street heading.
struct StreetGrammar {
  std::optional<ActionRead> (*action_line)(std::string_view line,
                                           const std::vector<ImportedPlayer>& seats);
  Status (*summary_line)(HandWalk& walk, std::string_view line);
  // The player a showdown line shows cards of, with the cards added to the
  // walk; none for a line that shows none.
  std::optional<std::string_view> (*showdown_line)(HandWalk& walk, std::string_view line);
  MoneyReader money;  // the finite reading, for what the hero collected
};

// A line under the current street heading: an action, a summary or a
// showdown line as the street asks, then the hero's collected pots. An action
// line is read once the seat list is; an action by a player without a seat,
// or with an amount that does not read ("calls $0.01Seat 1: Cid ($5 in
// chips)", where another hand was glued on), refuses the hand, and so do
// cards shown by, or dealt to ("Dealt to Cid [..]"), a player without a seat.
Status read_street_line(HandWalk& walk, std::string_view line, const StreetGrammar& grammar);

// What a room read outside the walk.
struct HandFrame {
  PokerRoom room = PokerRoom::PokerStars;
  std::string hand_id;
  std::string stakes;
  Timestamp date{};
  ImportedBlindLevel blinds;
  std::optional<std::string> currency;
  std::optional<std::string> table_name;
  std::optional<std::uint8_t> button;
  HeroLookup hero;
  std::string_view raw_text;
  std::string_view parser_version;
};

// The parsed hand of the frame and the walk, which it empties; the room adds
// its game type and what else it reads.
ImportedHand hand_from_walk(HandFrame frame, HandWalk& walk);

// One hand's text as cut from a whole text. `cut_short` marks a hand that
// another hand's header interrupted in the middle of a line, as a client
// that crashed while writing leaves it: whatever it reads is incomplete.
struct HandBlock {
  std::string text;
  bool cut_short = false;
};

// Where a hand header starts in `line` at or after `from`, or npos.
using HeaderFinder = std::size_t (*)(std::string_view line, std::size_t from);

// True when a line, from its first written character, is a line of a hand's
// seat list ("Seat 3: name ($2 in chips)").
using SeatListLine = bool (*)(std::string_view text_start);

// How a room's text is cut into hands: its own header, found anywhere on a
// line; the start of its table line ("Table '"), which every hand prints
// once, directly after its header, and the other room's, which some clients
// wrote in its place ("Table 'Nagoya'" without Winamax's colon); the headers
// of hands the room does not read (the other room's, its own older
// clients'), at a line's start; and the form of its seat list's lines, which
// every hand prints before its first section.
struct HandHeaders {
  HeaderFinder find;
  std::string_view table_line;
  std::string_view other_table_line;
  std::span<const std::string_view> unread_headers;
  SeatListLine seat_list_line;
};

// The name a hand's own table line gives when the room's clients wrote it in
// either form of `headers` (Winamax's "Table: 'Nagoya'", and "Table 'Nagoya'"
// without the colon): the first line of the room's own form, as
// find_table_name reads it, or one of the other form ahead of the seat list,
// where a hand prints its table line. Below the first "Seat N:" line, a line
// of the other form is some other text and names nothing.
std::optional<std::string> find_table_name(const std::vector<std::string_view>& lines,
                                           const HandHeaders& headers);

// The hand blocks of a text. A new block starts at every header of the room,
// also one that starts in the middle of a line, at every line that begins
// with a header the room does not read, at a line that begins with a table
// line of either room's form in a block that already holds one (the first is
// the block's own), and, in a block that starts at the room's header, at a
// seat-list line once the block's own seat list has ended (a post, an action,
// a heading or any other written line came after it): a hand cut before its
// summary and pasted above another whose first lines were dropped keeps only
// its own lines, and the other's block, headerless, is set aside. A hand ends
// at the first blank line after a written line of its summary: text after
// that which no header starts is a block of its own, so that a hand holds
// only its own lines. Blank lines before then stay in the hand, as pasted
// hands carry them between their sections. Blank lines before a block's
// first line are dropped, those after its last line stay in it; a line
// written directly after a hand's last line belongs to the hand. Inside a
// hand a chat line counts for none of this, whatever it quotes: it stays in
// the hand and moves neither its seat list nor its summary on.
std::vector<HandBlock> split_hand_blocks(std::string_view text, const HandHeaders& headers);

// The start of a file's text that holds finished hands, as the watcher takes
// it while the client may still be writing: everything up to the last blank
// line, or the whole text when nothing but white space follows that. The
// clients write no blank line inside a hand and end each one with one, so what
// follows the last blank line is a hand still being written.
std::string_view finished_hands_text(std::string_view text);

// The same once the file has stayed quiet: a last hand without its closing
// blank line is taken too when it reached its summary heading (a client that
// wrote no blank line after it). A hand that stopped before its summary is
// never taken, however long the file stays quiet: stored as it stands, the
// finished hand would later count as its duplicate and never replace it.
std::string_view settled_hands_text(std::string_view text);

inline constexpr std::string_view kCutShortHand =
    "Hand is cut short: the next hand starts in the middle of its text";

// Every block parsed: the hands that read are returned and every other
// block is set aside with its error and, when its first line gives one, its
// hand id. Only when no block reads does the text fail, with the first
// block's error. `set_aside_id` reads the hand id of a block's first line.
Result<ParsedHandText> parse_hand_blocks(
    std::vector<HandBlock> blocks, Result<ImportedHand> (*parse_hand)(std::string_view text),
    std::optional<std::string> (*set_aside_id)(std::string_view first_line));

}  // namespace veltraxin::hand_history
