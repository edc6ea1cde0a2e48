/*
 * Parses Winamax hand-history text into ImportedHand records, with helpers for money amounts, seat
 * lines, action lines and card tokens that other code can call too. parse_winamax_text first
 * rewrites forum markup (bold street headings, cards on the line after a heading) into plain
 * lines, then cuts the text into hand blocks and parses each block with parse_winamax_hand. That
 * function reads the header line (hand id, game type, tournament id, stakes, blinds and date) and
 * checks the section headings. It finds the table, hero and button, then feeds every line in order
 * through read_line into one HandWalk, which gathers seats, posts, streets, actions, showdown and
 * summary. assemble turns the walk into a hand, which must pass validation before it is returned.
 * Action and showdown lines are matched against the seated names first, so a name holding a
 * keyword or " shows " is still cut in the right place.
 */
#include "hand_history/winamax.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <utility>

#include "hand_history/hand_checks.h"
#include "hand_history/hand_text.h"
#include "hand_history/hand_walk.h"
#include "hand_history/parser_registry.h"
#include "hand_history/pokerstars.h"

namespace veltraxin::hand_history {

namespace {

constexpr std::string_view kEuro = "\xE2\x82\xAC";
// Added to the parse warnings of every hand that assemble builds.
constexpr std::string_view kBlindsNotKept =
    "Winamax parser currently extracts only normalized post-hand study fields; blind posting "
    "details are not preserved as separate actions.";

// Only ASCII capitals change; every other byte, UTF-8 bytes included, passes through untouched.
char lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char upper_ascii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Removes `suffix` a single time when the text ends with it; text without it comes back unchanged.
std::string_view strip_trailing_once(std::string_view text, std::string_view suffix) {
  if (ends_with(text, suffix)) text.remove_suffix(suffix.size());
  return text;
}

// An amount the parse can go on without (ante, bounty, action, stack of a
// would-be seat line): unreadable or non-finite gives none.
std::optional<double> tolerated_money(std::string_view text) {
  // The shared tolerant reader, given the Winamax amount grammar so that currency marks and
  // decimal commas are accepted.
  return hand_history::tolerated_money(text, parse_winamax_money_amount);
}

// ---- UTF-8 characters of a card token

bool is_continuation_byte(char c) {
  // UTF-8 continuation bytes have the bit pattern 10xxxxxx, so masking with 0xC0 leaves 0x80 for
  // them alone.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The byte length of the first UTF-8 character: 1 for an ASCII letter, more for a multi-byte suit
// symbol. It returns 1 even on empty text, so callers check for emptiness first.
std::size_t first_char_length(std::string_view text) {
  std::size_t length = 1;
  while (length < text.size() && is_continuation_byte(text[length])) ++length;
  return length;
}

// The byte offset where the last UTF-8 character begins; the text must not be empty, since the
// start is size minus one.
std::size_t last_char_start(std::string_view text) {
  std::size_t start = text.size() - 1;
  while (start > 0 && is_continuation_byte(text[start])) --start;
  return start;
}

// ---- Forum markup

enum class MarkupKind { None, CardHeading, Heading, Dropped };

// What a markup line becomes: `heading` is the plain line written in its place, and stays empty
// for the None and Dropped kinds.
struct MarkupLine {
  MarkupKind kind = MarkupKind::None;
  std::string_view heading;
};

// The key of a markup line: trimmed, ASCII letters lowered, spaces removed,
// so "[B] Flop [/B]" and "[b]flop[/b]" are one heading.
MarkupLine classify_markup(std::string_view line) {
  std::string key;
  for (char c : trim_white_space(line)) {
    if (c != ' ') key += lower_ascii(c);
  }
  // Card headings also take the cards from the next non-blank line, in rewrite_winamax_markup.
  if (key == "[b]flop[/b]") return {MarkupKind::CardHeading, "*** FLOP ***"};
  if (key == "[b]turn[/b]") return {MarkupKind::CardHeading, "*** TURN ***"};
  if (key == "[b]river[/b]") return {MarkupKind::CardHeading, "*** RIVER ***"};
  // Both spellings of showdown map to one plain heading, written with no cards.
  if (key == "[b]showdown[/b]" || key == "[b]show-down[/b]") {
    return {MarkupKind::Heading, "*** SHOW DOWN ***"};
  }
  if (key == "[b]summary[/b]") return {MarkupKind::Heading, "*** SUMMARY ***"};
  // Blind and preflop headings have no plain counterpart and are removed from the text.
  if (key == "[b]blinds[/b]" || key == "[b]ante/blinds[/b]" || key == "[b]preflop[/b]" ||
      key == "[b]pre-flop[/b]") {
    return {MarkupKind::Dropped, {}};
  }
  // Kind None: the line is kept as it was written.
  return {};
}

// The cards of the first non-blank line after `from`, normalised, with the
// index of that line; none when there is no such line or no card on it.
struct CardsLine {
  std::string cards;
  std::size_t index = 0;
};
std::optional<CardsLine> next_cards_line(const std::vector<std::string_view>& lines,
                                         std::size_t from) {
  for (std::size_t j = from; j < lines.size(); ++j) {
    if (is_blank(lines[j])) continue;
    std::string cards = normalize_winamax_card_line(lines[j]);
    // A non-blank line with no card on it ends the search instead of being skipped, so the heading
    // is then written without cards.
    if (cards.empty()) return std::nullopt;
    return CardsLine{std::move(cards), j};
  }
  return std::nullopt;
}

// ---- Header

struct Header {
  std::string hand_id;
  ImportedGameType game_type = ImportedGameType::Unknown;
  // Set only for game types that carry a tournament id, and may later be replaced by the id found
  // in the table name.
  std::optional<std::string> tournament_id;
  // Set only for the Tournament game type.
  std::optional<TournamentSubFormat> sub_format;
  std::string stakes;
  std::optional<std::string> currency;
  ImportedBlindLevel blinds;
  Timestamp date{};
};

// The text between "HandId: " and the next " - ", with any leading '#' removed: "HandId: #123-45-6
// - ..." gives "123-45-6".
std::optional<std::string> header_hand_id(std::string_view header) {
  auto id = text_between(header, "HandId: ", " - ");
  if (!id) return std::nullopt;
  std::string_view text = *id;
  while (starts_with(text, "#")) text.remove_prefix(1);
  return std::string(trim_white_space(text));
}

// The game the header names: the piece after the hand id, before the stakes.
std::string_view header_game(std::string_view header) {
  std::size_t id = header.find("HandId: ");
  if (id == std::string_view::npos) return {};
  std::size_t after_id = header.find(" - ", id);
  if (after_id == std::string_view::npos) return {};
  // The 3 skips the " - " separator itself.
  std::string_view piece = header.substr(after_id + 3);
  return game_of_header_piece(piece.substr(0, piece.find(" - ")));
}

// The first match wins, so a header naming both Expresso and Tournament is a SpinAndGo, and any
// CashGame header is Cash.
ImportedGameType classify_game_type(std::string_view header) {
  if (contains(header, "CashGame")) return ImportedGameType::Cash;
  // Go Fast is the fast-fold cash game: a new table at every hand, real
  // money, no tournament.
  if (starts_with(header, "Winamax Poker - Go Fast")) return ImportedGameType::Cash;
  if (contains(header, "Expresso")) return ImportedGameType::SpinAndGo;
  if (contains(header, "Sit&Go") || contains(header, "Sit and Go")) {
    return ImportedGameType::SitAndGo;
  }
  if (contains(header, "Tournament")) return ImportedGameType::Tournament;
  return ImportedGameType::Unknown;
}

bool has_tournament_id(ImportedGameType game_type) {
  return game_type == ImportedGameType::SpinAndGo || game_type == ImportedGameType::SitAndGo ||
         game_type == ImportedGameType::Tournament;
}

// Only the figures from '#' to the first '-' count: "HandId: #1234-56-7 - ..." gives "1234"; any
// non-digit there gives none.
std::optional<std::string> header_tournament_id(std::string_view header) {
  auto id = text_between(header, "HandId: #", "-");
  if (!id) return std::nullopt;
  std::string_view text = trim_white_space(*id);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
  }
  return std::string(text);
}

// A tournament table is named "Name(tournament id)#table number". The hand
// id's first figure differs from table to table, so only this id ties the
// hands of one tournament together and to its summary, which names the
// tournament "Name(tournament id)".
std::optional<std::string> tournament_id_of_table(std::string_view table_name) {
  std::size_t hash = table_name.rfind('#');
  // The '#' needs at least "(d)" before it and a table number after it. For "Daily(987)#12", hash
  // is 10, the ')' sits at 9, open is 5, and the id is the 3 characters "987".
  if (hash == std::string_view::npos || hash < 3 || hash + 1 == table_name.size()) {
    return std::nullopt;
  }
  if (table_name[hash - 1] != ')') return std::nullopt;
  std::size_t open = table_name.rfind('(', hash - 1);
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view id = table_name.substr(open + 1, hash - 2 - open);
  if (id.empty()) return std::nullopt;
  for (char c : id) {
    if (!is_digit(c)) return std::nullopt;
  }
  for (char c : table_name.substr(hash + 1)) {
    if (!is_digit(c)) return std::nullopt;
  }
  return std::string(id);
}

// Satellite is checked before knockout, so a satellite name wins. With neither word, a bounty on
// any seat line still marks the tournament Pko.
TournamentSubFormat classify_sub_format(std::string_view header,
                                        const std::vector<std::string_view>& lines) {
  std::string_view name = text_between(header, "Tournament \"", "\"").value_or("");
  if (contains(name, "Satellite") || contains(header, "Satellite")) {
    return TournamentSubFormat::Satellite;
  }
  if (contains(name, "Knockout") || contains(header, " Knockout")) return TournamentSubFormat::Pko;
  for (std::string_view line : lines) {
    if (starts_with(line, "Seat ") && contains(line, "bounty")) return TournamentSubFormat::Pko;
  }
  return TournamentSubFormat::MttRegular;
}

// A three-part stake ("5/10/20") leads with the ante: the blinds are the
// last two parts.
Result<ImportedBlindLevel> parse_blinds(const std::string& stakes,
                                        const std::optional<std::string>& currency) {
  std::string stripped = stakes;
  // Currency marks are removed before splitting, so "0.01/0.02" with marks on each side still
  // parses. For "5/10/20" the big blind is 20 and the small blind 10.
  for (std::string_view unit :
       {std::string_view("$"), kEuro, std::string_view("EUR"), std::string_view("USD")}) {
    stripped = remove_all(std::move(stripped), unit);
  }
  auto parts = split_at(trim_white_space(stripped), "/");
  // A stake with no '/' cannot give two blinds and fails the whole header.
  if (parts.size() < 2) {
    return make_error(fmt::format("Could not parse blinds from stakes '{}'", stakes));
  }
  ImportedBlindLevel blinds;
  VX_TRY(blinds.big_blind, parse_winamax_finite_money(trim_white_space(parts.back())));
  VX_TRY(blinds.small_blind, parse_winamax_finite_money(trim_white_space(parts[parts.size() - 2])));
  blinds.currency = currency;
  return blinds;
}

// The clock time the header prints, whatever zone word follows it. Some
// forums and editors leave white space at the end of a pasted line, before
// which the zone word ends.
Result<Timestamp> parse_header_date(std::string_view header) {
  // The date is the last " - " piece of the header, or the whole header when it has no such
  // separator.
  std::size_t last = header.rfind(" - ");
  std::string_view piece = last == std::string_view::npos ? header : header.substr(last + 3);
  piece = trim_white_space(piece);
  // Only one zone word is expected; UTC goes through strip_trailing, while CET and ET are removed
  // at most once each.
  piece = strip_trailing(piece, " UTC");
  piece = strip_trailing_once(piece, " CET");
  piece = strip_trailing_once(piece, " ET");
  auto date = parse_hand_date_time(trim_white_space(piece));
  if (!date.ok()) return make_error(fmt::format("Invalid Winamax date: {}", date.error().message));
  return *date;
}

Result<Header> parse_header(std::string_view header, const std::vector<std::string_view>& lines) {
  // Every later step assumes a Winamax header, so any other first line is refused here.
  if (!starts_with(header, kWinamaxHandMarker)) {
    return make_error("Winamax hand must start with 'Winamax Poker -'");
  }
  Header h;
  auto hand_id = header_hand_id(header);
  if (!hand_id) return make_error("Missing Winamax hand id");
  h.hand_id = std::move(*hand_id);
  std::string_view game = header_game(header);
  // An empty game piece is accepted; only a named game that is not Hold'em is refused.
  if (!game.empty() && !names_holdem(game)) return not_holdem_error(game);

  h.game_type = classify_game_type(header);
  if (has_tournament_id(h.game_type)) h.tournament_id = header_tournament_id(header);
  if (h.game_type == ImportedGameType::Tournament)
    h.sub_format = classify_sub_format(header, lines);

  auto stakes = text_between(header, "(", ")");
  if (!stakes) return make_error("Missing stakes in Winamax header");
  h.stakes = std::string(trim_white_space(*stakes));
  // The currency is taken from the stakes text and copied into the blinds by parse_blinds.
  h.currency = stakes_currency(h.stakes);
  VX_TRY(h.blinds, parse_blinds(h.stakes, h.currency));
  VX_TRY(h.date, parse_header_date(header));
  return h;
}

// ---- Lines found once

std::optional<std::uint8_t> find_button(const std::vector<std::string_view>& lines) {
  // The first line carrying both button markers decides: an unreadable seat there gives none
  // without searching further lines.
  for (std::string_view line : lines) {
    if (!contains(line, "Seat #") || !contains(line, "is the button")) continue;
    auto seat = text_between(line, "Seat #", " is the button");
    if (!seat) return std::nullopt;
    return parse_seat_number(*seat);
  }
  return std::nullopt;
}

// ---- The line walk

bool read_seat_line(HandWalk& walk, std::string_view line) {
  // These cheap checks run before the full seat parse. A line that passes adds its player, stack
  // and any bounty under the same name.
  if (!starts_with(line, "Seat ") || !contains(line, ":") || !contains(line, "(") ||
      !contains(line, ")")) {
    return false;
  }
  auto seat = parse_winamax_seat_line(line);
  if (!seat) return false;
  walk.players.push_back(ImportedPlayer{seat->seat, seat->name});
  walk.stacks.push_back(ImportedStack{seat->name, seat->stack});
  if (seat->bounty) walk.bounties.push_back(ImportedBounty{seat->name, *seat->bounty});
  return true;
}

// Every summary line is kept verbatim; only the "Total pot " line also sets the pot and rake.
Status read_summary_line(HandWalk& walk, std::string_view line) {
  walk.summary_lines.emplace_back(line);
  constexpr std::string_view kTotal = "Total pot ";
  if (!starts_with(line, kTotal)) return {};
  // The total runs up to " |" when the line has one, otherwise to the end of the line.
  std::string_view total =
      text_between(line, kTotal, " |").value_or(trim_white_space(line.substr(kTotal.size())));
  VX_TRY(walk.total_pot, parse_winamax_finite_money(total));
  // With neither "No rake" nor "Rake " on the line, walk.rake keeps whatever value it had.
  if (contains(line, "No rake")) {
    walk.rake = 0.0;
  } else if (std::size_t at = line.find("Rake "); at != std::string_view::npos) {
    VX_TRY(walk.rake, parse_winamax_finite_money(trim_white_space(line.substr(at + 5))));
  }
  return {};
}

// A seated name followed by " shows [" gives the cut point; without one, the first " shows " in
// the line marks the end of the name.
std::optional<std::string_view> read_showdown_line(HandWalk& walk, std::string_view line) {
  if (!contains(line, " shows [")) return std::nullopt;
  auto name = seat_name_at_start(
      line, walk.players, [](std::string_view rest) { return starts_with(rest, " shows ["); });
  return add_shown_cards(walk, line, name ? name->size() : line.find(" shows "));
}

// "name posts big blind 0.02€", "name posts ante 25".
constexpr PostGrammar kPostGrammar{" posts ", "ante ", parse_winamax_money_amount};

// The per-street readers: action lines, summary lines, showdown lines and the finite amount
// reader.
constexpr StreetGrammar kStreetGrammar{read_winamax_action, read_summary_line, read_showdown_line,
                                       parse_winamax_finite_money};

// The order matters: seat lines first, then posts, then street headings, and only then actions and
// the other street lines.
Status read_line(HandWalk& walk, std::string_view line) {
  // The summary's line of a player whose name holds brackets may read as a
  // seat ("Seat 2: Roni (5) won 10€").
  if (walk.street != ActionStreet::Summary && read_seat_line(walk, line)) return {};
  // Posts are only looked for on the preflop street and once at least one seat is known, since a
  // post names a seated player.
  if (walk.street == ActionStreet::Preflop && !walk.players.empty()) {
    VX_TRY(bool post, read_post_line(walk, line, kPostGrammar));
    if (post) return {};
  }
  if (read_street_heading(walk, line, FlopBracket::Last)) return {};
  return read_street_line(walk, line, kStreetGrammar);
}

ImportedHand assemble(std::string_view text, Header header, HeroLookup hero,
                      std::optional<std::string> table_name, std::optional<std::uint8_t> button,
                      std::string_view first_line, HandWalk& walk) {
  ImportedHand hand = hand_from_walk(
      HandFrame{PokerRoom::Winamax, std::move(header.hand_id), std::move(header.stakes),
                header.date, header.blinds, std::move(header.currency), std::move(table_name),
                button, std::move(hero), text, kWinamaxParserVersion},
      walk);
  // Every Winamax hand carries the blinds warning, whatever its content.
  hand.parse_warnings.emplace_back(kBlindsNotKept);
  hand.game_type = header.game_type;
  hand.tournament_id = std::move(header.tournament_id);
  hand.tournament_subformat = header.sub_format;
  // The seat count is read from the header line; when it cannot be read, satellite_meta is left
  // unset.
  if (header.sub_format == TournamentSubFormat::Satellite) {
    if (auto seats = parse_satellite_seat_count(first_line)) {
      hand.satellite_meta = SatelliteMeta{*seats, std::nullopt};
    }
  }
  return hand;
}

}  // namespace

bool WinamaxParser::detect(std::string_view text) const {
  return detect_winamax_text(text);
}

Result<ParsedHandText> WinamaxParser::parse(std::string_view text) const {
  return parse_winamax_text(text);
}

// Used by the parser registry; each call returns a new parser object.
std::unique_ptr<HandHistoryParser> make_winamax_parser() {
  return std::make_unique<WinamaxParser>();
}

// The check ignores case and needs both markers somewhere in the text; the whole text is copied to
// lower it.
bool detect_winamax_text(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = lower_ascii(c);
  return contains(lowered, "winamax poker -") && contains(lowered, "handid:");
}

// Any number of leading dollar or euro signs is dropped, then trailing euro signs. Commas become
// points and spaces vanish, so "1 234,5" is read as 1234.5.
Result<double> parse_winamax_money_amount(std::string_view text) {
  std::string_view trimmed = trim_white_space(text);
  while (starts_with(trimmed, "$")) trimmed.remove_prefix(1);
  while (starts_with(trimmed, kEuro)) trimmed.remove_prefix(kEuro.size());
  trimmed = strip_trailing(trimmed, kEuro);
  std::string cleaned;
  cleaned.reserve(trimmed.size());
  for (char c : trimmed) {
    if (c == ',') {
      cleaned += '.';
    } else if (c != ' ') {
      cleaned += c;
    }
  }
  double amount = 0.0;
  // A reason returned by the decimal reader becomes an error that quotes the original text.
  if (auto reason = read_decimal_with_suffix(cleaned, amount)) {
    return money_amount_error(text, *reason);
  }
  return amount;
}

// The same reader, which also refuses non-finite values.
Result<double> parse_winamax_finite_money(std::string_view text) {
  return finite_money(text, parse_winamax_money_amount);
}

std::optional<WinamaxSeat> parse_winamax_seat_line(std::string_view line) {
  // The seat number lies between "Seat " and the first ':'; the rest of the line starts after the
  // first ": ".
  auto number = text_between(line, "Seat ", ":");
  if (!number) return std::nullopt;
  auto seat = parse_seat_number(*number);
  if (!seat) return std::nullopt;
  std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(colon + 2);
  // The stack's brackets are the last on the line: the name before them
  // stays whole whatever it holds, and a note after them ("is sitting out")
  // leaves the stack and bounty as they are.
  std::size_t open = rest.rfind(" (");
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view inside = rest.substr(open + 2);
  std::size_t close = inside.find(')');
  if (close == std::string_view::npos) return std::nullopt;
  inside = inside.substr(0, close);

  // For "Seat 3: Ann (1500, 25 bounty)" this gives seat 3, name "Ann", stack 1500 and bounty 25.
  WinamaxSeat parsed;
  parsed.seat = *seat;
  parsed.name = std::string(trim_white_space(rest.substr(0, open)));
  std::string_view stack_text = inside;
  // Text after ", " is a bounty only when it ends in " bounty". An unreadable bounty leaves it
  // unset, but an unreadable stack refuses the whole line.
  if (std::size_t comma = inside.find(", "); comma != std::string_view::npos) {
    stack_text = inside.substr(0, comma);
    std::string_view after = inside.substr(comma + 2);
    constexpr std::string_view kBounty = " bounty";
    if (ends_with(after, kBounty)) {
      parsed.bounty = tolerated_money(after.substr(0, after.size() - kBounty.size()));
    }
  }
  auto stack = tolerated_money(stack_text);
  if (!stack) return std::nullopt;
  parsed.stack = *stack;
  return parsed;
}

// A seat list line must end, after trailing white space, with the bracket that closes its last "
// (": "Seat 2: Roni (5) won 10" fails, so summary lines are not taken for seat lists.
bool is_winamax_seat_list_line(std::string_view line) {
  if (!starts_with(line, "Seat ")) return false;
  std::string_view written = trim_trailing_white_space(line);
  std::size_t open = written.rfind(" (");
  return open != std::string_view::npos && written.find(')', open) == written.size() - 1 &&
         parse_winamax_seat_line(written).has_value();
}

namespace {

// `text` is what is searched for in the line, and `action` the normalised action name. Keywords
// that take an amount end in a space.
struct ActionKeyword {
  std::string_view text;
  std::string_view action;
};
// In the order they are tried.
constexpr std::array<ActionKeyword, 5> kActionKeywords{{{" folds", "fold"},
                                                        {" checks", "check"},
                                                        {" calls ", "call"},
                                                        {" bets ", "bet"},
                                                        {" raises ", "raise"}}};

// The action of `keyword` by `player`, whose argument follows at `argument`.
ActionRead winamax_action(std::string_view line, std::string_view player,
                          const ActionKeyword& keyword, std::string_view argument, bool seated) {
  argument = trim_white_space(without_amount_ending(argument));
  ActionRead read;
  read.seated = seated;
  auto amount_of = [&](std::string_view amount_text) {
    return read.amount_of(amount_text, parse_winamax_money_amount);
  };
  ImportedAction& action = read.action;
  action.player_name = std::string(trim_white_space(player));
  action.action = std::string(keyword.action);
  // Call and bet take the whole argument as their amount; a raise splits at " to ", so "20 to 40"
  // gives amount 20 and total 40. Fold and check carry no amount.
  if (keyword.action == "call" || keyword.action == "bet") {
    action.amount = amount_of(argument);
  } else if (keyword.action == "raise") {
    auto parts = split_at(argument, " to ");
    action.amount = amount_of(parts[0]);
    if (parts.size() > 1) action.total_amount = amount_of(parts[1]);
  }
  action.raw = std::string(line);
  return read;
}

}  // namespace

// With no seats known, only the keyword search of read_winamax_action decides.
std::optional<ImportedAction> parse_winamax_action_line(std::string_view line) {
  return parse_winamax_action_line(line, {});
}

std::optional<ImportedAction> parse_winamax_action_line(std::string_view line,
                                                        const std::vector<ImportedPlayer>& seats) {
  auto read = read_winamax_action(line, seats);
  if (!read) return std::nullopt;
  return std::move(read->action);
}

std::optional<ActionRead> read_winamax_action(std::string_view line,
                                              const std::vector<ImportedPlayer>& seats) {
  // The line of a seated player is an action when a keyword follows the
  // name: the name may hold a keyword itself ("Jo calls Mom posts big
  // blind 200" is no call).
  auto name =
      seat_name_at_start(line, seats, [](std::string_view rest) { return starts_with(rest, " "); });
  if (name) {
    std::string_view rest = line.substr(name->size());
    for (const ActionKeyword& keyword : kActionKeywords) {
      if (starts_with(rest, keyword.text)) {
        return winamax_action(line, *name, keyword, rest.substr(keyword.text.size()), true);
      }
    }
    // When a seated name starts the line but no keyword follows it, the line is no action, and the
    // keyword search is not tried.
    return std::nullopt;
  }
  // Without a seated name, the player is the text before the first keyword found, trying keywords
  // in table order, so " folds" is found before " calls ".
  for (const ActionKeyword& keyword : kActionKeywords) {
    std::size_t at = line.find(keyword.text);
    if (at == std::string_view::npos) continue;
    return winamax_action(line, line.substr(0, at), keyword, line.substr(at + keyword.text.size()),
                          false);
  }
  return std::nullopt;
}

// A token of one character comes back unchanged. Otherwise the last UTF-8 character is the suit, a
// rank of "10" becomes "T", and ASCII ranks and suits are cased: "10h" becomes "Th", "ah" becomes
// "Ah".
std::string normalize_winamax_card_token(std::string_view token) {
  token = trim_white_space(token);
  if (token.empty() || first_char_length(token) == token.size()) return std::string(token);
  std::size_t suit_start = last_char_start(token);
  std::string suit(token.substr(suit_start));
  if (suit.size() == 1) suit[0] = lower_ascii(suit[0]);
  bool ten = trim_white_space(token.substr(0, suit_start)) == "10";
  std::string card(ten ? std::string_view("T") : token.substr(0, first_char_length(token)));
  if (card.size() == 1) card[0] = upper_ascii(card[0]);
  return card + suit;
}

// Brackets and white space both separate tokens, which are normalised and joined by single spaces:
// "[10h ks]" gives "Th Ks".
std::string normalize_winamax_card_line(std::string_view line) {
  line = trim_white_space(line);
  std::string out;
  std::size_t pos = 0;
  std::size_t start = 0;
  auto take = [&](std::size_t end) {
    if (end > start) {
      if (!out.empty()) out += ' ';
      out += normalize_winamax_card_token(line.substr(start, end - start));
    }
  };
  while (pos < line.size()) {
    std::size_t skip = white_space_length(line, pos);
    if (skip == 0 && (line[pos] == '[' || line[pos] == ']')) skip = 1;
    if (skip == 0) {
      ++pos;
      continue;
    }
    take(pos);
    pos += skip;
    start = pos;
  }
  take(pos);
  return out;
}

// Turns forum markup into the plain lines the line walk reads. A heading, dealt-to line or board
// line that lacks cards absorbs the card line after it.
std::vector<std::string> rewrite_winamax_markup(std::string_view text) {
  auto lines = split_lines(text);
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    MarkupLine markup = classify_markup(line);
    if (markup.kind == MarkupKind::CardHeading) {
      if (auto cards = next_cards_line(lines, i + 1)) {
        out.push_back(fmt::format("{} [{}]", markup.heading, cards->cards));
        // Jumping to the card line consumes it; the loop's increment then moves past it.
        i = cards->index;
      } else {
        out.emplace_back(markup.heading);
      }
      continue;
    }
    if (markup.kind == MarkupKind::Heading) {
      out.emplace_back(markup.heading);
      continue;
    }
    if (markup.kind == MarkupKind::Dropped) continue;
    // A dealt-to line with no bracket takes its cards from the next non-blank line; if that line
    // holds no cards, it is kept as written.
    if (starts_with(line, kDealtTo) && !contains(line, "[")) {
      if (auto cards = next_cards_line(lines, i + 1)) {
        out.push_back(fmt::format("{} [{}]", trim_trailing_white_space(line), cards->cards));
        i = cards->index;
        continue;
      }
    }
    if (starts_with(trim_white_space(line), "Board:") && !contains(line, "[")) {
      if (auto cards = next_cards_line(lines, i + 1)) {
        out.push_back(fmt::format("Board: [{}]", cards->cards));
        i = cards->index;
        continue;
      }
    }
    // Any line that matched no rule is kept unchanged.
    out.emplace_back(line);
  }
  return out;
}

namespace {

std::size_t find_winamax_header(std::string_view line, std::size_t from) {
  return line.find(kWinamaxHandMarker, from);
}

// PokerStars hand headers, handed to the block split as headers that this parser does not read.
constexpr std::array<std::string_view, 3> kUnreadHeaders{
    kPokerStarsHandMarker, kPokerStarsZoomHandMarker, kPokerStarsLegacyHandMarker};
// A PokerStars seat list is no Winamax hand's either.
bool is_seat_list_line(std::string_view line) {
  return is_winamax_seat_list_line(line) || is_pokerstars_seat_list_line(line);
}

// Some clients wrote the table line without its colon, in PokerStars' form:
// the cut and the table name both take either as the hand's table line.
constexpr HandHeaders kWinamaxTextHeaders{find_winamax_header, kWinamaxTableLine,
                                          kPokerStarsTableLine, kUnreadHeaders, is_seat_list_line};

}  // namespace

// Cuts the text into hand blocks as it stands, without the markup rewrite that parse_winamax_text
// applies first.
std::vector<std::string> split_winamax_hands(std::string_view text) {
  std::vector<std::string> hands;
  for (HandBlock& block : split_hand_blocks(text, kWinamaxTextHeaders)) {
    hands.push_back(std::move(block.text));
  }
  return hands;
}

Result<ImportedHand> parse_winamax_hand(std::string_view text) {
  auto lines = hand_lines(text);
  if (lines.empty()) return make_error("Winamax hand is empty");
  VX_TRY(Header header, parse_header(lines[0], lines));
  // The section headings are checked before anything reads the streets.
  VX_CHECK(check_section_headings(lines, PokerRoom::Winamax));
  std::optional<std::string> table_name = find_table_name(lines, kWinamaxTextHeaders);
  // A tournament id read from the table name replaces the header's, since only that id ties hands
  // from different tables together.
  if (has_tournament_id(header.game_type) && table_name) {
    if (auto id = tournament_id_of_table(*table_name)) header.tournament_id = std::move(id);
  }
  VX_TRY(HeroLookup hero, find_hero(lines));
  std::optional<std::uint8_t> button = find_button(lines);

  HandWalk walk{hero.name};
  // The first failing line stops the parse with its error.
  for (std::string_view line : lines) VX_CHECK(read_line(walk, line));
  // Without a single seat line there are no players to attach actions to.
  if (walk.players.empty()) return make_error("Winamax hand has no seat declarations");

  ImportedHand hand = assemble(text, std::move(header), std::move(hero), std::move(table_name),
                               button, lines[0], walk);
  // Validation problems are joined into one error, so a hand either passes whole or fails.
  auto messages = validate_imported_hand(hand);
  if (!messages.empty()) return make_error(join_validation_errors(messages));
  return hand;
}

Result<ParsedHandText> parse_winamax_text(std::string_view text) {
  // Each line with its line feed, so that the text splits into these lines
  // again: a blank line at its end stays with the last hand, as it does with
  // every other hand of the text.
  std::string plain;
  for (const std::string& line : rewrite_winamax_markup(text)) {
    plain += line;
    plain += '\n';
  }
  // The block split runs on the rewritten text, so card headings already read as plain "*** FLOP
  // *** [..]" lines.
  auto hands = split_hand_blocks(plain, kWinamaxTextHeaders);
  if (hands.empty()) return make_error("Winamax parser did not find any hands in the input");
  return parse_hand_blocks(std::move(hands), parse_winamax_hand,
                           [](std::string_view first_line) -> std::optional<std::string> {
                             // Each block is labelled by its header's hand id; a missing or empty
                             // id leaves the block unlabelled.
                             auto id = header_hand_id(first_line);
                             if (!id || id->empty()) return std::nullopt;
                             return id;
                           });
}

}  // namespace veltraxin::hand_history
