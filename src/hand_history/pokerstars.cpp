/*
 * Reads PokerStars hand-history text into ImportedHand records. parse_pokerstars_text cuts the
 * input into hand blocks using the kPokerStarsTextHeaders rules, and parse_pokerstars_hand reads
 * each block. The header line gives the id, stakes, blinds and date. Then every line goes through
 * read_line into one HandWalk, whose seats, posts, actions and summary feed hand_from_walk. After
 * the walk, the hero's net is the walk's collected amount less hero_contribution, the tournament
 * kind is read from the header and seat lines, and validate_imported_hand has the last word. Every
 * money figure is read by parse_pokerstars_money, which drops currency signs and commas.
 */
#include "hand_history/pokerstars.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "hand_history/hand_checks.h"
#include "hand_history/hand_text.h"
#include "hand_history/hand_walk.h"
#include "hand_history/winamax.h"

namespace veltraxin::hand_history {

namespace {

constexpr std::string_view kEuro = "\xE2\x82\xAC";
constexpr std::string_view kPound = "\xC2\xA3";

// Drops "$", "€" and "£" from the front, as many as there are.
std::string_view drop_currency_symbols(std::string_view text) {
  // Loops so that several leading signs all go, e.g. "$$5" becomes "5". Only signs at the front
  // are removed.
  for (;;) {
    if (starts_with(text, "$")) {
      text.remove_prefix(1);
    } else if (starts_with(text, kEuro)) {
      text.remove_prefix(kEuro.size());
    } else if (starts_with(text, kPound)) {
      text.remove_prefix(kPound.size());
    } else {
      return text;
    }
  }
}

// A lenient reader for figures whose failure is skipped rather than failing the hand (uncalled
// bets, seat bounties). The shared helper is given this file's money parser.
std::optional<double> tolerated_money(std::string_view text) {
  return hand_history::tolerated_money(text, parse_pokerstars_money);
}

// ---- Header

struct Header {
  std::string hand_id;
  std::string stakes;
  // Whatever stakes_currency finds in the stakes text, or none. It is also copied into
  // blinds.currency.
  std::optional<std::string> currency;
  ImportedBlindLevel blinds;
  // Value-initialised until parse_header fills it from parse_pokerstars_date.
  Timestamp date{};
};

// Removes every currency code and sign anywhere in the stakes, then splits on "/". For example,
// "$0.01/$0.02 USD" becomes "0.01/0.02", giving small blind 0.01 and big blind 0.02. Fewer than
// two parts is an error, and parts after the second are ignored. Each part must be finite money,
// or its error is returned through VX_TRY.
Result<ImportedBlindLevel> parse_blinds(const std::string& stakes,
                                        const std::optional<std::string>& currency) {
  std::string stripped = stakes;
  for (std::string_view unit : {std::string_view("USD"), std::string_view("EUR"),
                                std::string_view("GBP"), std::string_view("$"), kEuro, kPound}) {
    stripped = remove_all(std::move(stripped), unit);
  }
  auto parts = split_at(trim_white_space(stripped), "/");
  if (parts.size() < 2) {
    return make_error(fmt::format("Could not parse blinds from stakes '{}'", stakes));
  }
  ImportedBlindLevel blinds;
  VX_TRY(blinds.small_blind, parse_pokerstars_finite_money(trim_white_space(parts[0])));
  VX_TRY(blinds.big_blind, parse_pokerstars_finite_money(trim_white_space(parts[1])));
  blinds.currency = currency;
  return blinds;
}

// A tournament's buy-in word before the game: "$10+$1", "USD", "Freeroll".
// "6+" (a game) is no buy-in: a buy-in has a figure after its "+".
bool is_buy_in_word(std::string_view word) {
  // Otherwise the word needs a '+' with something after it and a digit somewhere. "$10+$1" has
  // "$1" after its '+', so it qualifies.
  if (word == "USD" || word == "EUR" || word == "GBP" || word == "Freeroll") return true;
  std::size_t plus = word.find('+');
  return plus != std::string_view::npos && plus + 1 < word.size() &&
         word.find_first_of("0123456789") != std::string_view::npos;
}

// The game the header names, from the text after the hand id up to the
// first " - ": "Hold'em No Limit ($0.01/$0.02 USD)" at a cash table,
// "Tournament #1, $10+$1 USD Omaha Pot Limit" in a tournament.
std::string_view header_game(std::string_view header, std::size_t id_colon) {
  // id_colon is the offset of the colon after the hand id. The game piece ends at the first " - ",
  // which also leaves out the date.
  std::string_view piece = header.substr(id_colon + 1);
  piece = trim_white_space(piece.substr(0, piece.find(" - ")));
  // The tournament number up to ", " is skipped, then each leading buy-in word. "$10+$1 USD Omaha
  // Pot Limit" loses "$10+$1" and "USD" and stops at "Omaha". With no ", " the piece becomes
  // empty. A buy-in word that is the last word has no space after it, so it is kept.
  if (starts_with(piece, "Tournament #")) {
    std::size_t comma = piece.find(", ");
    piece = comma == std::string_view::npos ? std::string_view() : piece.substr(comma + 2);
    for (;;) {
      piece = trim_white_space(piece);
      std::size_t end = piece.find(' ');
      if (end == std::string_view::npos || !is_buy_in_word(piece.substr(0, end))) break;
      piece.remove_prefix(end);
    }
  }
  return game_of_header_piece(piece);
}

// Reads in this order: marker, hand id, game check, stakes, blinds, date. The first failure is
// returned. An empty game is let through; only a game that names_holdem rejects refuses the hand.
Result<Header> parse_header(std::string_view header) {
  std::optional<std::string_view> marker = pokerstars_marker_at_start(header);
  if (!marker) return make_error("PokerStars hand must start with 'PokerStars Hand #'");
  Header h;
  auto hand_id = text_between(header, *marker, ":");
  if (!hand_id) return make_error("Missing PokerStars hand id");
  h.hand_id = std::string(trim_white_space(*hand_id));
  // The marker was matched at offset 0 and the id text starts right after it, so marker size plus
  // id size lands on the colon.
  std::string_view game = header_game(header, marker->size() + hand_id->size());
  if (!game.empty() && !names_holdem(game)) return not_holdem_error(game);
  // The stakes are the first bracketed text anywhere in the header.
  auto stakes = text_between(header, "(", ")");
  if (!stakes) return make_error("Missing stakes in PokerStars header");
  h.stakes = std::string(trim_white_space(*stakes));
  h.currency = stakes_currency(h.stakes);
  VX_TRY(h.blinds, parse_blinds(h.stakes, h.currency));
  auto date = parse_pokerstars_date(header);
  if (!date.ok()) return date.error();
  h.date = *date;
  return h;
}

// ---- Dates

// The shape of a date piece: "YYYY/MM/DD H:MM:SS" with one or two hour digits.
bool has_date_shape(std::string_view piece) {
  // Returns false when the run would pass the end, so short pieces fail without reading out of
  // range.
  auto digits = [&](std::size_t at, std::size_t count) {
    if (at + count > piece.size()) return false;
    for (std::size_t i = 0; i < count; ++i)
      if (!is_digit(piece[at + i])) return false;
    return true;
  };
  auto is = [&](std::size_t at, char c) { return at < piece.size() && piece[at] == c; };
  if (!(digits(0, 4) && is(4, '/') && digits(5, 2) && is(7, '/') && digits(8, 2) && is(10, ' ')))
    return false;
  // Two hour digits are tried before one. For "9:05:00" at offset 11 one digit matches, so the ':'
  // is expected at offset 12.
  std::size_t hour_digits = digits(11, 2) ? 2 : (digits(11, 1) ? 1 : 0);
  if (hour_digits == 0) return false;
  std::size_t at = 11 + hour_digits;
  return is(at, ':') && digits(at + 1, 2) && is(at + 3, ':') && digits(at + 4, 2);
}

// The time to read out of a date piece: the bracketed ET time when the
// client printed local time first, then the zone words dropped.
std::string_view date_text_of(std::string_view piece) {
  // For "local time [ET time ET]", the text between the last '[' and the closing ']' is kept; the
  // "- 2" drops both brackets. After that, trailing " ET", " CET" and " UTC" are stripped in that
  // order.
  if (piece.size() >= 4 && piece.substr(piece.size() - 4) == " ET]") {
    std::size_t open = piece.rfind('[');
    if (open != std::string_view::npos) piece = piece.substr(open + 1, piece.size() - open - 2);
  }
  piece = strip_trailing(piece, " ET");
  piece = strip_trailing(piece, " CET");
  piece = strip_trailing(piece, " UTC");
  return piece;
}

// ---- Lines

// The shape of an amount as the seat list writes it: "$1,500.25", "1500",
// "€2", "1.5k". Read without a copy, as the text cut tries it on every line
// that starts "Seat ".
bool has_amount_shape(std::string_view text) {
  // One trailing k or M is allowed after the signs, so "1.5k" is checked as "1.5". A digit is
  // required, so "" and "," fail. Where the commas and dots sit is not checked.
  text = drop_currency_symbols(text);
  if (!text.empty() && (text.back() == 'k' || text.back() == 'M')) text.remove_suffix(1);
  bool digit = false;
  for (char c : text) {
    if (is_digit(c)) {
      digit = true;
    } else if (c != ',' && c != '.') {
      return false;
    }
  }
  return digit;
}

// What follows a seat line's name: "$2.00 in chips" or "1500 in chips, $2.50
// bounty", then ")" and nothing but a note the client writes there: " is
// sitting out", or " out of hand" with its reason.
bool is_stack_in_brackets(std::string_view text) {
  // text starts just after the " (" of a candidate bracket, and the amount before the first " in
  // chips" must have amount shape. Between that and ')' only ", <amount> bounty" may appear. For
  // "1500 in chips, $2.50 bounty) is sitting out", the bounty figure is "$2.50" and the note is "
  // is sitting out". Only trailing space is trimmed, so the note comparisons include the leading
  // space.
  constexpr std::string_view kInChips = " in chips";
  std::size_t chips = text.find(kInChips);
  if (chips == std::string_view::npos || !has_amount_shape(text.substr(0, chips))) return false;
  std::string_view rest = text.substr(chips + kInChips.size());
  std::size_t close = rest.find(')');
  if (close == std::string_view::npos) return false;
  if (close > 0) {
    constexpr std::string_view kBounty = " bounty";
    const std::string_view bounty = rest.substr(0, close);
    if (!starts_with(bounty, ", ") || !ends_with(bounty, kBounty)) return false;
    if (!has_amount_shape(bounty.substr(2, bounty.size() - 2 - kBounty.size()))) return false;
  }
  const std::string_view note = trim_trailing_white_space(rest.substr(close + 1));
  return note.empty() || note == " is sitting out" || starts_with(note, " out of hand");
}

// Only the first line with " is the button" is used. If that line lacks "Seat #", the result is
// none and later lines are not tried.
std::optional<std::uint8_t> find_button(const std::vector<std::string_view>& lines) {
  for (std::string_view line : lines) {
    if (!contains(line, " is the button")) continue;
    auto seat = text_between(line, "Seat #", " is the button");
    if (!seat) return std::nullopt;
    return parse_seat_number(*seat);
  }
  return std::nullopt;
}

// "Seat 3: name ($2.00 in chips)", perhaps with ", $2.50 bounty" inside the
// brackets and a note after them ("is sitting out"). The name runs from the
// seat number's colon to the bracket of the stack, read from the right, so
// it stays whole whatever it holds ("Keltu :D", "Mr (Big) Fish").
Status read_seat_line(HandWalk& walk, std::string_view line) {
  // seat stays none when the number does not parse. The player is still recorded, just without a
  // seat.
  std::optional<std::uint8_t> seat;
  if (auto number = text_between(line, "Seat ", ":")) seat = parse_seat_number(*number);
  std::size_t colon = line.find(':');
  // Uses the last " in chips" and the last '(' before it. "Seat 3: Mr (Big) Fish ($2.00 in chips)"
  // gives the name "Mr (Big) Fish" and the stack "$2.00". read_line calls this only when the line
  // holds ":" and " in chips".
  std::size_t chips = line.rfind(" in chips");
  std::size_t open = line.rfind('(', chips);
  if (open == std::string_view::npos || open <= colon) {
    return make_error(fmt::format("Invalid stack amount in seat line: {}", line));
  }
  std::string name(trim_white_space(line.substr(colon + 1, open - colon - 1)));
  std::string_view stack_text = line.substr(open + 1, chips - open - 1);
  if (starts_with(stack_text, "$")) stack_text.remove_prefix(1);  // messages quote the figure
  VX_TRY(double stack, parse_pokerstars_finite_money(stack_text));
  // players and stacks are pushed together, one entry each per seat line, in seat-line order.
  walk.players.push_back(ImportedPlayer{seat, name});
  walk.stacks.push_back(ImportedStack{name, stack});
  // An unreadable bounty is left out rather than failing the seat line.
  if (auto bounty = parse_seat_bounty(line)) walk.bounties.push_back(ImportedBounty{name, *bounty});
  return {};
}

void read_uncalled_bet(HandWalk& walk, std::string_view line) {
  constexpr std::string_view kReturned = ") returned to ";
  // Only bets returned to the hero count. "Uncalled bet ($0.04) returned to Hero" adds 0.04 to
  // hero_returned when walk.hero is "Hero". An amount that does not read is skipped.
  if (!starts_with(line, "Uncalled bet (")) return;
  auto amount_text = text_between(line, "Uncalled bet (", kReturned);
  if (!amount_text) return;
  std::size_t at = line.find(kReturned);
  if (trim_white_space(line.substr(at + kReturned.size())) != walk.hero) return;
  if (auto amount = tolerated_money(*amount_text)) walk.hero_returned += *amount;
}

// The first token after `word`, up to white space or "|"; none when the
// line has no such word or nothing follows it.
std::optional<std::string_view> token_after(std::string_view line, std::string_view word) {
  // For "Total pot $120 Main pot $60" and the word "Total pot ", this gives "$120". The word is
  // found as a plain substring, even inside a longer word.
  std::size_t at = line.find(word);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = trim_white_space(line.substr(at + word.size()));
  std::size_t end = 0;
  while (end < rest.size() && rest[end] != '|' && white_space_length(rest, end) == 0) ++end;
  if (end == 0) return std::nullopt;
  return rest.substr(0, end);
}

// Side pots print their own figures after the total ("Total pot $120 Main
// pot $60. Side pot $60. | Rake $0"): only the first amount is the total.
Status read_summary_line(HandWalk& walk, std::string_view line) {
  // Every line reaching here is stored first, whether or not it is the total line.
  walk.summary_lines.emplace_back(line);
  if (!starts_with(line, "Total pot ")) return {};
  if (auto total = token_after(line, "Total pot ")) {
    VX_TRY(walk.total_pot, parse_pokerstars_finite_money(*total));
  }
  // Rake is searched for anywhere on the total line. If it is absent, walk.rake keeps its earlier
  // value.
  if (auto rake = token_after(line, "Rake ")) {
    VX_TRY(walk.rake, parse_pokerstars_finite_money(*rake));
  }
  return {};
}

std::optional<std::string_view> read_showdown_line(HandWalk& walk, std::string_view line) {
  constexpr std::string_view kShows = ": shows [";
  // The name is a seat name followed by ": shows [". When no seat name fits, the line's first ':'
  // marks the end of the name.
  if (!contains(line, kShows)) return std::nullopt;
  auto name = seat_name_at_start(line, walk.players,
                                 [&](std::string_view rest) { return starts_with(rest, kShows); });
  return add_shown_cards(walk, line, name ? name->size() : line.find(':'));
}

// A line where a player posts: "name: posts small blind $0.01", "name: posts
// the ante 10".
constexpr PostGrammar kPostGrammar{": posts ", "the ante ", parse_pokerstars_money};

// Hands read_street_line this file's action, summary and showdown readers, plus its finite money
// parser.
constexpr StreetGrammar kStreetGrammar{read_pokerstars_action, read_summary_line,
                                       read_showdown_line, parse_pokerstars_finite_money};

Status read_line(HandWalk& walk, std::string_view line) {
  // The summary writes a line for every seat, which a name holding "in
  // chips" would make read as a seat line.
  if (walk.street != ActionStreet::Summary && starts_with(line, "Seat ") && contains(line, ":") &&
      contains(line, " in chips")) {
    return read_seat_line(walk, line);
  }
  // Posts are tried only preflop, and only once at least one seat line has been read.
  if (walk.street == ActionStreet::Preflop && !walk.players.empty()) {
    VX_TRY(bool post, read_post_line(walk, line, kPostGrammar));
    if (post) return {};
  }
  // A street heading ends the reading of its line.
  if (read_street_heading(walk, line, FlopBracket::First)) return {};
  // Uncalled bets are only noted here; the same line still goes on to read_street_line.
  read_uncalled_bet(walk, line);
  return read_street_line(walk, line, kStreetGrammar);
}

// What the hero put in: antes, then per street the street's total (a call
// or bet adds to it, a raise sets it to its "to" figure), less what came
// back uncalled.
double hero_contribution(const HandWalk& walk) {
  double total = 0.0;
  for (const auto& ante : walk.antes) {
    if (ante.player_name == walk.hero) total += ante.amount;
  }
  for (std::size_t s = 0; s < walk.street_actions.size(); ++s) {
    // Street 0 starts from the hero's blinds, so a raise's "to" figure replaces them instead of
    // adding to them. Example: BB 0.02, then "raises 0.04 to 0.06", gives 0.06, not 0.08. A flop
    // bet of 0.10 adds 0.10. If that 0.10 comes back uncalled, the result is 0.06.
    double street_total = s == 0 ? walk.hero_blinds : 0.0;
    for (const auto& action : walk.street_actions[s]) {
      if (action.player_name != walk.hero) continue;
      if (action.action == "raise") {
        if (action.total_amount) {
          street_total = *action.total_amount;
        } else if (action.amount) {
          street_total += *action.amount;
        }
      } else if ((action.action == "call" || action.action == "bet") && action.amount) {
        street_total += *action.amount;
      }
    }
    total += street_total;
  }
  return total - walk.hero_returned;
}

// Rounds to hundredths, with halves going away from zero as std::round does. For example,
// 0.30000000000000004 becomes 0.3.
double to_hundredths(double value) {
  return std::round(value * 100.0) / 100.0;
}

}  // namespace

// The plain marker is tried before the Zoom one. The marker that matched is returned, so callers
// know where the hand id starts.
std::optional<std::string_view> pokerstars_marker_at_start(std::string_view line) {
  if (starts_with(line, kPokerStarsHandMarker)) return kPokerStarsHandMarker;
  if (starts_with(line, kPokerStarsZoomHandMarker)) return kPokerStarsZoomHandMarker;
  return std::nullopt;
}

// A marker anywhere in the text counts, not only at the start of a line.
bool detect_pokerstars_text(std::string_view text) {
  return contains(text, kPokerStarsHandMarker) || contains(text, kPokerStarsZoomHandMarker);
}

Result<double> parse_pokerstars_money(std::string_view text) {
  // As parse_money_amount, with the euro and pound signs dropped like "$";
  // the message names the text as the line gave it.
  std::string digits;
  // "$1,500.25" becomes "1500.25" before read_decimal_with_suffix. Commas are dropped wherever
  // they stand. The error message still quotes the untouched text.
  for (char c : drop_currency_symbols(trim_white_space(text))) {
    if (c != ',') digits += c;
  }
  double amount = 0.0;
  if (auto reason = read_decimal_with_suffix(digits, amount)) {
    return money_amount_error(text, *reason);
  }
  return amount;
}

Result<double> parse_pokerstars_finite_money(std::string_view text) {
  return finite_money(text, parse_pokerstars_money);
}

Result<Timestamp> parse_pokerstars_date(std::string_view header) {
  // The first " - " piece with the date shape decides. If it fails to parse, that error is
  // returned and later pieces are not tried.
  for (std::string_view piece : split_at(header, " - ")) {
    piece = trim_white_space(piece);
    if (!has_date_shape(piece)) continue;
    auto date = parse_hand_date_time(date_text_of(piece));
    if (!date.ok())
      return make_error(fmt::format("Invalid PokerStars date: {}", date.error().message));
    return *date;
  }
  return make_error("Missing date in PokerStars header");
}

std::optional<ImportedAction> parse_pokerstars_action_line(std::string_view line) {
  // With no seats, the name always ends at the line's first ": ".
  return parse_pokerstars_action_line(line, {});
}

std::optional<ImportedAction> parse_pokerstars_action_line(
    std::string_view line, const std::vector<ImportedPlayer>& seats) {
  auto read = read_pokerstars_action(line, seats);
  if (!read) return std::nullopt;
  return std::move(read->action);
}

std::optional<ActionRead> read_pokerstars_action(std::string_view line,
                                                 const std::vector<ImportedPlayer>& seats) {
  // What a player says at the table is no action, whatever it quotes.
  if (is_chat_line(line)) return std::nullopt;
  // A seat name followed by ": " is tried first, so names that hold ": " stay whole. Otherwise the
  // first ": " splits name from action.
  auto name = seat_name_at_start(line, seats,
                                 [](std::string_view rest) { return starts_with(rest, ": "); });
  std::size_t colon = name ? name->size() : line.find(": ");
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view text = trim_white_space(line.substr(colon + 2));
  text = without_amount_ending(text);
  ActionRead read;
  // Records whether the name came from the seat list rather than from the first ": ".
  read.seated = name.has_value();
  ImportedAction& action = read.action;
  auto amount_of = [&](std::string_view amount_text) {
    return read.amount_of(amount_text, parse_pokerstars_money);
  };
  if (text == "folds") {
    action.action = "fold";
  } else if (text == "checks") {
    action.action = "check";
  } else if (starts_with(text, "calls ")) {
    action.action = "call";
    action.amount = amount_of(text.substr(6));
  } else if (starts_with(text, "bets ")) {
    action.action = "bet";
    action.amount = amount_of(text.substr(5));
  } else if (starts_with(text, "raises ")) {
    // "raises $0.04 to $0.06" gives amount 0.04 and total_amount 0.06. Without " to " only amount
    // is set.
    action.action = "raise";
    auto parts = split_at(text.substr(7), " to ");
    action.amount = amount_of(parts[0]);
    if (parts.size() > 1) action.total_amount = amount_of(parts[1]);
  } else {
    // Any other action text gives none and no player name is set.
    return std::nullopt;
  }
  action.player_name = std::string(line.substr(0, colon));
  action.raw = std::string(line);
  return read;
}

// Reads the digit run that ends at position, after skipping one space just before it. "10 seats"
// with position 2 gives 10. Returns none when there is no digit. It also returns none once the
// value passes 32 bits; this is checked at each digit, so the 64-bit total cannot overflow.
std::optional<std::uint32_t> parse_number_before(std::string_view text, std::size_t position) {
  if (position == 0 || position > text.size()) return std::nullopt;
  std::size_t end = position;
  if (text[end - 1] == ' ') --end;
  std::size_t begin = end;
  while (begin > 0 && is_digit(text[begin - 1])) --begin;
  if (begin == end) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> parse_satellite_seat_count(std::string_view header) {
  std::string lowered;
  lowered.reserve(header.size());
  for (char c : header) {
    lowered += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // Only the first " seats" is tried, and " qualifier" only when " seats" is absent. "25 Seats"
  // gives 25.
  std::size_t at = lowered.find(" seats");
  if (at == std::string::npos) at = lowered.find(" qualifier");
  if (at == std::string::npos) return std::nullopt;
  return parse_number_before(lowered, at);
}

bool is_pokerstars_seat_list_line(std::string_view line) {
  constexpr std::string_view kSeat = "Seat ";
  if (!starts_with(line, kSeat)) return false;
  // Requires a seat number between "Seat " and the first ':', followed by ": ".
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || !parse_seat_number(line.substr(5, colon - 5)) ||
      !starts_with(line.substr(colon), ": ")) {
    return false;
  }
  // The stack's brackets are the last but a note on the line; a name may hold
  // brackets of its own ("Roni (LBK)"), so every bracket after the name's
  // first character is tried.
  for (std::size_t open = line.find(" (", colon + 2); open != std::string_view::npos;
       open = line.find(" (", open + 1)) {
    // open > colon + 2 keeps at least one name character before the bracket. In "Seat 2: Roni
    // (LBK) ($5 in chips)", the " (" before "LBK" fails because "LBK) ($5" has no amount shape.
    // The next " (" passes.
    if (open > colon + 2 && is_stack_in_brackets(line.substr(open + 2))) return true;
  }
  return false;
}

std::optional<double> parse_seat_bounty(std::string_view seat_line) {
  constexpr std::string_view kChips = " in chips, ";
  constexpr std::string_view kBounty = " bounty";
  // The last " in chips, " is used. A plain " in chips)" with no comma gives none.
  std::size_t at = seat_line.rfind(kChips);
  if (at == std::string_view::npos) return std::nullopt;
  // Inside the stack's brackets, whatever note follows them.
  std::string_view inside = seat_line.substr(at + kChips.size());
  std::size_t close = inside.find(')');
  if (close == std::string_view::npos) return std::nullopt;
  inside = inside.substr(0, close);
  if (!ends_with(inside, kBounty)) return std::nullopt;
  return tolerated_money(inside.substr(0, inside.size() - kBounty.size()));
}

std::optional<PokerStarsTournament> classify_pokerstars_tournament(
    std::string_view header, const std::vector<std::string_view>& lines) {
  // The id is the text between "Tournament #" and the first ","; it must be all digits. Without
  // such an id, the caller treats the hand as cash.
  auto number = text_between(header, "Tournament #", ",");
  if (!number) return std::nullopt;
  std::string_view id = trim_white_space(*number);
  if (id.empty()) return std::nullopt;
  for (char c : id) {
    if (!is_digit(c)) return std::nullopt;
  }
  PokerStarsTournament tournament;
  tournament.id = std::string(id);
  auto bounty_seat = [&] {
    for (std::string_view line : lines) {
      // "bounty)" needs the bounty to stand right before the close bracket of a seat's stack.
      if (starts_with(line, "Seat ") && contains(line, " in chips") && contains(line, "bounty)"))
        return true;
    }
    return false;
  };
  // Order matters. "Satellite" wins over everything else. "Mystery", "Progressive" or a bounty
  // seat wins over "Knockout", so "Progressive Knockout" becomes Pko. bounty_seat runs only when
  // the earlier words are absent. All word checks are case-sensitive.
  if (contains(header, "Satellite")) {
    tournament.sub_format = TournamentSubFormat::Satellite;
  } else if (contains(header, "Mystery") || contains(header, "Progressive") || bounty_seat()) {
    tournament.sub_format = TournamentSubFormat::Pko;
  } else if (contains(header, "Knockout")) {
    tournament.sub_format = TournamentSubFormat::Knockout;
  } else {
    tournament.sub_format = TournamentSubFormat::MttRegular;
  }
  return tournament;
}

Result<ImportedHand> parse_pokerstars_hand(std::string_view text) {
  auto lines = hand_lines(text);
  if (lines.empty()) return make_error("PokerStars hand is empty");
  VX_TRY(Header header, parse_header(lines[0]));
  // Section headings are checked before any line is walked.
  VX_CHECK(check_section_headings(lines, PokerRoom::PokerStars));

  std::optional<std::string> table_name = find_table_name(lines, kPokerStarsTableLine);
  VX_TRY(HeroLookup hero, find_hero(lines));
  std::optional<std::uint8_t> button = find_button(lines);

  HandWalk walk{hero.name};
  // Every line, the header included, goes through read_line in order. The first failing line ends
  // the hand with its error.
  for (std::string_view line : lines) VX_CHECK(read_line(walk, line));
  if (walk.players.empty()) return make_error("PokerStars hand has no seat declarations");

  std::optional<double> hero_net;
  // Set only when the walk recorded a collected amount; otherwise the net stays none. Example:
  // collected 0.12 less a contribution of 0.06 gives 0.06.
  if (walk.collected) hero_net = to_hundredths(*walk.collected - hero_contribution(walk));
  ImportedHand hand = hand_from_walk(
      HandFrame{PokerRoom::PokerStars, std::move(header.hand_id), std::move(header.stakes),
                header.date, header.blinds, std::move(header.currency), std::move(table_name),
                button, std::move(hero), text, kPokerStarsParserVersion},
      walk);
  hand.result.hero_net = hero_net;
  // lines[0] is the header line again. Any hand with a numeric tournament id is a tournament;
  // every other hand is cash.
  if (auto tournament = classify_pokerstars_tournament(lines[0], lines)) {
    hand.game_type = ImportedGameType::Tournament;
    hand.tournament_id = std::move(tournament->id);
    hand.tournament_subformat = tournament->sub_format;
    if (tournament->sub_format == TournamentSubFormat::Satellite) {
      if (auto seats = parse_satellite_seat_count(lines[0])) {
        // Only the seat count is filled; the second field stays none.
        hand.satellite_meta = SatelliteMeta{*seats, std::nullopt};
      }
    }
  } else {
    hand.game_type = ImportedGameType::Cash;
  }

  // Runs after every field is set. Any message fails the whole hand, with the messages joined into
  // one error.
  auto messages = validate_imported_hand(hand);
  if (!messages.empty()) return make_error(join_validation_errors(messages));
  return hand;
}

namespace {

std::size_t find_pokerstars_header(std::string_view line, std::size_t from) {
  constexpr std::string_view kRoom = "PokerStars ";
  // Each "PokerStars " from `from` onward is tried until a full marker starts there, so other uses
  // of the word on the line are passed over.
  for (std::size_t at = line.find(kRoom, from); at != std::string_view::npos;
       at = line.find(kRoom, at + 1)) {
    if (pokerstars_marker_at_start(line.substr(at))) return at;
  }
  return std::string_view::npos;
}

constexpr std::array<std::string_view, 2> kUnreadHeaders{kWinamaxHandMarker,
                                                         kPokerStarsLegacyHandMarker};
// split_pokerstars_hands and parse_pokerstars_text both cut with this one set, so they find the
// same blocks.
constexpr HandHeaders kPokerStarsTextHeaders{find_pokerstars_header, kPokerStarsTableLine,
                                             kWinamaxTableLine, kUnreadHeaders,
                                             is_pokerstars_seat_list_line};

}  // namespace

std::vector<std::string> split_pokerstars_hands(std::string_view text) {
  std::vector<std::string> hands;
  for (HandBlock& block : split_hand_blocks(text, kPokerStarsTextHeaders)) {
    // Only each block's text is kept.
    hands.push_back(std::move(block.text));
  }
  return hands;
}

Result<ParsedHandText> parse_pokerstars_text(std::string_view text) {
  auto blocks = split_hand_blocks(text, kPokerStarsTextHeaders);
  // No blocks is an error. Otherwise each block goes through parse_pokerstars_hand inside
  // parse_hand_blocks.
  if (blocks.empty()) return make_error("PokerStars parser did not find any hands in the input");
  return parse_hand_blocks(std::move(blocks), parse_pokerstars_hand,
                           [](std::string_view first_line) -> std::optional<std::string> {
                             auto marker = pokerstars_marker_at_start(first_line);
                             if (!marker) return std::nullopt;
                             auto id = text_between(first_line, *marker, ":");
                             if (!id) return std::nullopt;
                             return std::string(trim_white_space(*id));
                           });
}

}  // namespace veltraxin::hand_history
