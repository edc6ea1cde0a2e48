#include "hand_history/pokerstars.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <utility>

#include "core/uuid.h"
#include "hand_history/hand_checks.h"
#include "hand_history/hand_text.h"

namespace veltraxin::hand_history {

namespace {

constexpr std::string_view kDealtTo = "Dealt to ";
constexpr std::string_view kEuro = "\xE2\x82\xAC";
constexpr std::string_view kPound = "\xC2\xA3";

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Drops "$", "€" and "£" from the front, as many as there are.
std::string_view drop_currency_symbols(std::string_view text) {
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

// An amount the parse can go on without (ante, bounty, action, returned
// bet): unreadable or non-finite gives none.
std::optional<double> tolerated_money(std::string_view text) {
  auto amount = parse_pokerstars_money(text);
  if (!amount.ok() || !std::isfinite(*amount)) return std::nullopt;
  return *amount;
}

std::string remove_all(std::string text, std::string_view part) {
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
    text.erase(at, part.size());
  }
  return text;
}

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
  while (text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix) {
    text.remove_suffix(suffix.size());
  }
  return text;
}

// ---- Header

struct Header {
  std::string hand_id;
  std::string stakes;
  std::optional<std::string> currency;
  ImportedBlindLevel blinds;
  Timestamp date{};
};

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

Result<Header> parse_header(std::string_view header) {
  std::optional<std::string_view> marker = pokerstars_marker_at_start(header);
  if (!marker) return make_error("PokerStars hand must start with 'PokerStars Hand #'");
  Header h;
  auto hand_id = text_between(header, *marker, ":");
  if (!hand_id) return make_error("Missing PokerStars hand id");
  h.hand_id = std::string(trim_white_space(*hand_id));
  auto stakes = text_between(header, "(", ")");
  if (!stakes) return make_error("Missing stakes in PokerStars header");
  h.stakes = std::string(trim_white_space(*stakes));
  auto words = split_white_space(h.stakes);
  if (!words.empty()) h.currency = std::string(words.back());
  VX_TRY(h.blinds, parse_blinds(h.stakes, h.currency));
  auto date = parse_pokerstars_date(header);
  if (!date.ok()) return date.error();
  h.date = *date;
  return h;
}

// ---- Dates

// The shape of a date piece: "YYYY/MM/DD H:MM:SS" with one or two hour digits.
bool has_date_shape(std::string_view piece) {
  auto digits = [&](std::size_t at, std::size_t count) {
    if (at + count > piece.size()) return false;
    for (std::size_t i = 0; i < count; ++i)
      if (!is_digit(piece[at + i])) return false;
    return true;
  };
  auto is = [&](std::size_t at, char c) { return at < piece.size() && piece[at] == c; };
  if (!(digits(0, 4) && is(4, '/') && digits(5, 2) && is(7, '/') && digits(8, 2) && is(10, ' ')))
    return false;
  std::size_t hour_digits = digits(11, 2) ? 2 : (digits(11, 1) ? 1 : 0);
  if (hour_digits == 0) return false;
  std::size_t at = 11 + hour_digits;
  return is(at, ':') && digits(at + 1, 2) && is(at + 3, ':') && digits(at + 4, 2);
}

// The time to read out of a date piece: the bracketed ET time when the
// client printed local time first, then the zone words dropped.
std::string_view date_text_of(std::string_view piece) {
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

struct HeroLookup {
  std::string name;
  std::vector<std::string> cards;
};

Result<HeroLookup> find_hero(const std::vector<std::string_view>& lines) {
  for (std::string_view line : lines) {
    if (!starts_with(line, kDealtTo)) continue;
    auto name = text_between(line, kDealtTo, " [");
    if (!name) break;
    HeroLookup hero;
    hero.name = std::string(*name);
    if (auto cards = text_between(line, "[", "]")) hero.cards = parse_card_tokens(*cards);
    return hero;
  }
  return make_error(std::string(kMissingDealtTo));
}

std::optional<std::string> find_table_name(const std::vector<std::string_view>& lines) {
  for (std::string_view line : lines) {
    if (!starts_with(line, "Table '")) continue;
    auto name = text_between(line, "Table '", "'");
    if (!name) return std::nullopt;
    return std::string(*name);
  }
  return std::nullopt;
}

std::optional<std::uint8_t> find_button(const std::vector<std::string_view>& lines) {
  for (std::string_view line : lines) {
    if (!contains(line, " is the button")) continue;
    auto seat = text_between(line, "Seat #", " is the button");
    if (!seat) return std::nullopt;
    return parse_seat_number(*seat);
  }
  return std::nullopt;
}

// The state of the line walk over one hand.
struct Walk {
  explicit Walk(const std::string& hero_name) : hero(hero_name) {}
  const std::string& hero;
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

Status read_seat_line(Walk& walk, std::string_view line) {
  std::optional<std::uint8_t> seat;
  if (auto number = text_between(line, "Seat ", ":")) seat = parse_seat_number(*number);
  auto pieces = split_at(line, ":");
  if (pieces.size() < 2) return make_error(fmt::format("Invalid seat line: {}", line));
  std::string_view name_part = pieces[1];
  if (std::size_t cut = name_part.find(" ("); cut != std::string_view::npos) {
    name_part = name_part.substr(0, cut);
  }
  std::string name(trim_white_space(name_part));
  auto stack_text = text_between(line, "($", " in chips");
  if (!stack_text) stack_text = text_between(line, "(", " in chips");
  if (!stack_text) return make_error(fmt::format("Invalid stack amount in seat line: {}", line));
  VX_TRY(double stack, parse_pokerstars_finite_money(*stack_text));
  walk.players.push_back(ImportedPlayer{seat, name});
  walk.stacks.push_back(ImportedStack{name, stack});
  if (auto bounty = parse_seat_bounty(line)) walk.bounties.push_back(ImportedBounty{name, *bounty});
  return {};
}

void read_ante_line(Walk& walk, std::string_view line) {
  constexpr std::string_view kAnte = ": posts the ante ";
  std::size_t at = line.find(kAnte);
  auto amount = tolerated_money(line.substr(at + kAnte.size()));
  if (!amount) return;
  walk.antes.push_back(ImportedAnte{std::string(trim_white_space(line.substr(0, at))), *amount});
}

// A blind the hero posts: the amount is the last word, before any all-in note.
void read_hero_blind(Walk& walk, std::string_view line) {
  std::string prefix = walk.hero + ": posts ";
  if (!starts_with(line, prefix)) return;
  std::string_view rest = line.substr(prefix.size());
  if (std::size_t cut = rest.find(" and is all-in"); cut != std::string_view::npos) {
    rest = rest.substr(0, cut);
  }
  auto words = split_white_space(rest);
  if (words.empty()) return;
  if (auto amount = tolerated_money(words.back())) walk.hero_blinds += *amount;
}

void read_uncalled_bet(Walk& walk, std::string_view line) {
  constexpr std::string_view kReturned = ") returned to ";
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
Status read_summary_line(Walk& walk, std::string_view line) {
  walk.summary_lines.emplace_back(line);
  if (!starts_with(line, "Total pot ")) return {};
  if (auto total = token_after(line, "Total pot ")) {
    VX_TRY(walk.total_pot, parse_pokerstars_finite_money(*total));
  }
  if (auto rake = token_after(line, "Rake ")) {
    VX_TRY(walk.rake, parse_pokerstars_finite_money(*rake));
  }
  return {};
}

void read_showdown_line(Walk& walk, std::string_view line) {
  if (!contains(line, ": shows [")) return;
  ShownHoleCards shown;
  shown.player_name = std::string(trim_white_space(line.substr(0, line.find(':'))));
  if (auto cards = text_between(line, "[", "]")) shown.cards = parse_card_tokens(*cards);
  walk.shown.push_back(std::move(shown));
}

// Every pot the hero wins adds up: with side pots there is one line per pot.
Status read_collected_line(Walk& walk, std::string_view line) {
  std::string prefix = walk.hero + " collected ";
  if (!starts_with(line, prefix)) return {};
  std::string_view rest = line.substr(prefix.size());
  std::size_t from = rest.find(" from ");
  if (from == std::string_view::npos) return {};
  VX_TRY(double amount, parse_pokerstars_finite_money(rest.substr(0, from)));
  walk.collected = walk.collected.value_or(0.0) + amount;
  return {};
}

void add_board_cards(std::vector<std::string>& board, std::vector<std::string> cards,
                     std::size_t replace_from) {
  if (cards.size() >= replace_from) {
    board = std::move(cards);
    return;
  }
  for (auto& card : cards) board.push_back(std::move(card));
}

Status read_line(Walk& walk, std::string_view line) {
  if (starts_with(line, "Seat ") && contains(line, ":") && contains(line, " in chips")) {
    return read_seat_line(walk, line);
  }
  if (contains(line, ": posts the ante ")) {
    read_ante_line(walk, line);
    return {};
  }
  if (starts_with(line, "*** FLOP ***")) {
    std::size_t open = line.find('[');
    if (open != std::string_view::npos) {
      std::size_t close = line.find(']', open + 1);
      if (close != std::string_view::npos) {
        for (auto& card : parse_card_tokens(line.substr(open + 1, close - open - 1))) {
          walk.board.push_back(std::move(card));
        }
      }
    }
    walk.street = ActionStreet::Flop;
    return {};
  }
  if (starts_with(line, "*** TURN ***")) {
    add_board_cards(walk.board, parse_board_cards(line), 4);
    walk.street = ActionStreet::Turn;
    return {};
  }
  if (starts_with(line, "*** RIVER ***")) {
    add_board_cards(walk.board, parse_board_cards(line), 5);
    walk.street = ActionStreet::River;
    return {};
  }
  if (starts_with(line, "*** SHOW DOWN ***")) {
    walk.street = ActionStreet::Showdown;
    return {};
  }
  if (starts_with(line, "*** SUMMARY ***")) {
    walk.street = ActionStreet::Summary;
    return {};
  }
  switch (walk.street) {
    case ActionStreet::Preflop:
    case ActionStreet::Flop:
    case ActionStreet::Turn:
    case ActionStreet::River:
      if (auto action = parse_pokerstars_action_line(line)) {
        walk.street_actions[static_cast<std::size_t>(walk.street)].push_back(std::move(*action));
      }
      if (walk.street == ActionStreet::Preflop) read_hero_blind(walk, line);
      break;
    case ActionStreet::Summary:
      VX_CHECK(read_summary_line(walk, line));
      break;
    case ActionStreet::Showdown:
      read_showdown_line(walk, line);
      break;
  }
  read_uncalled_bet(walk, line);
  return read_collected_line(walk, line);
}

// What the hero put in: antes, then per street the street's total (a call
// or bet adds to it, a raise sets it to its "to" figure), less what came
// back uncalled.
double hero_contribution(const Walk& walk) {
  double total = 0.0;
  for (const auto& ante : walk.antes) {
    if (ante.player_name == walk.hero) total += ante.amount;
  }
  for (std::size_t s = 0; s < walk.street_actions.size(); ++s) {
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

double to_hundredths(double value) {
  return std::round(value * 100.0) / 100.0;
}

std::vector<ImportedStreetActions> street_groups(Walk& walk) {
  std::vector<ImportedStreetActions> groups;
  constexpr std::array<ActionStreet, 4> kStreets{ActionStreet::Preflop, ActionStreet::Flop,
                                                 ActionStreet::Turn, ActionStreet::River};
  for (std::size_t s = 0; s < kStreets.size(); ++s) {
    groups.push_back(ImportedStreetActions{kStreets[s], std::move(walk.street_actions[s])});
  }
  return retain_dealt_streets(std::move(groups), walk.board.size());
}

bool has_dealt_to_line(const std::vector<std::string_view>& lines) {
  for (std::string_view line : lines) {
    if (starts_with(line, kDealtTo)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string_view> pokerstars_marker_at_start(std::string_view line) {
  if (starts_with(line, kPokerStarsHandMarker)) return kPokerStarsHandMarker;
  if (starts_with(line, kPokerStarsZoomHandMarker)) return kPokerStarsZoomHandMarker;
  return std::nullopt;
}

bool detect_pokerstars_text(std::string_view text) {
  return contains(text, kPokerStarsHandMarker) || contains(text, kPokerStarsZoomHandMarker);
}

Result<double> parse_pokerstars_money(std::string_view text) {
  // As parse_money_amount, with the euro and pound signs dropped like "$";
  // the message names the text as the line gave it.
  std::string digits;
  for (char c : drop_currency_symbols(trim_white_space(text))) {
    if (c != ',') digits += c;
  }
  double amount = 0.0;
  if (auto reason = read_decimal(digits, amount)) return money_amount_error(text, *reason);
  return amount;
}

Result<double> parse_pokerstars_finite_money(std::string_view text) {
  VX_TRY(double amount, parse_pokerstars_money(text));
  if (!std::isfinite(amount)) return money_amount_error(text, "invalid float literal");
  return amount;
}

Result<Timestamp> parse_pokerstars_date(std::string_view header) {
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
  std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view text = trim_white_space(line.substr(colon + 2));
  if (std::size_t cut = text.find(" and is all-in"); cut != std::string_view::npos) {
    text = text.substr(0, cut);
  }
  ImportedAction action;
  action.player_name = std::string(line.substr(0, colon));
  action.raw = std::string(line);
  if (text == "folds") {
    action.action = "fold";
  } else if (text == "checks") {
    action.action = "check";
  } else if (starts_with(text, "calls ")) {
    action.action = "call";
    action.amount = tolerated_money(text.substr(6));
  } else if (starts_with(text, "bets ")) {
    action.action = "bet";
    action.amount = tolerated_money(text.substr(5));
  } else if (starts_with(text, "raises ")) {
    action.action = "raise";
    auto parts = split_at(text.substr(7), " to ");
    action.amount = tolerated_money(parts[0]);
    if (parts.size() > 1) action.total_amount = tolerated_money(parts[1]);
  } else {
    return std::nullopt;
  }
  return action;
}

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
  std::size_t at = lowered.find(" seats");
  if (at == std::string::npos) at = lowered.find(" qualifier");
  if (at == std::string::npos) return std::nullopt;
  return parse_number_before(lowered, at);
}

std::optional<double> parse_seat_bounty(std::string_view seat_line) {
  constexpr std::string_view kChips = " in chips, ";
  constexpr std::string_view kBounty = " bounty)";
  std::size_t at = seat_line.find(kChips);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t start = at + kChips.size();
  if (seat_line.size() - start < 8) return std::nullopt;
  if (seat_line.size() < kBounty.size() ||
      seat_line.substr(seat_line.size() - kBounty.size()) != kBounty) {
    return std::nullopt;
  }
  std::size_t end = seat_line.size() - kBounty.size();
  if (end < start) return std::nullopt;
  return tolerated_money(seat_line.substr(start, end - start));
}

std::optional<PokerStarsTournament> classify_pokerstars_tournament(
    std::string_view header, const std::vector<std::string_view>& lines) {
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
      if (starts_with(line, "Seat ") && contains(line, " in chips") && contains(line, "bounty)"))
        return true;
    }
    return false;
  };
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
  auto lines = split_lines(text);
  if (lines.empty()) return make_error("PokerStars hand is empty");
  VX_TRY(Header header, parse_header(lines[0]));

  std::optional<std::string> table_name = find_table_name(lines);
  VX_TRY(HeroLookup hero, find_hero(lines));
  std::optional<std::uint8_t> button = find_button(lines);

  Walk walk{hero.name};
  for (std::string_view line : lines) VX_CHECK(read_line(walk, line));
  if (walk.players.empty()) return make_error("PokerStars hand has no seat declarations");

  ImportedHand hand;
  hand.id = new_uuid_v4();
  hand.room = PokerRoom::PokerStars;
  hand.hand_id = std::move(header.hand_id);
  hand.hero_name = hero.name;
  if (auto tournament = classify_pokerstars_tournament(lines[0], lines)) {
    hand.game_type = ImportedGameType::Tournament;
    hand.tournament_id = std::move(tournament->id);
    hand.tournament_subformat = tournament->sub_format;
    if (tournament->sub_format == TournamentSubFormat::Satellite) {
      if (auto seats = parse_satellite_seat_count(lines[0])) {
        hand.satellite_meta = SatelliteMeta{*seats, std::nullopt};
      }
    }
  } else {
    hand.game_type = ImportedGameType::Cash;
  }
  hand.stakes = std::move(header.stakes);
  hand.date = header.date;
  hand.table_name = std::move(table_name);
  hand.positions = assign_table_positions(walk.players, button);
  if (hand.positions.empty()) {
    hand.parse_warnings.emplace_back("Could not infer table positions from seat/button data");
  }
  if (walk.board.empty()) {
    hand.parse_warnings.emplace_back("Board was empty; this may be a preflop-only hand");
  }
  if (!walk.total_pot) hand.parse_warnings.emplace_back("Summary total pot was not found");
  hand.blinds = header.blinds;
  hand.result.currency = header.currency;
  hand.result.total_pot = walk.total_pot;
  hand.result.rake = walk.rake;
  hand.result.collected = walk.collected;
  if (walk.collected)
    hand.result.hero_net = to_hundredths(*walk.collected - hero_contribution(walk));
  hand.hero_cards = std::move(hero.cards);
  hand.actions_by_street = street_groups(walk);
  hand.board = std::move(walk.board);
  hand.players = std::move(walk.players);
  hand.antes = std::move(walk.antes);
  hand.stacks = std::move(walk.stacks);
  hand.bounties = std::move(walk.bounties);
  if (!walk.shown.empty() || !walk.summary_lines.empty()) {
    hand.showdown = ImportedShowdown{std::move(walk.shown), std::move(walk.summary_lines)};
  }
  hand.raw_text = std::string(text);
  hand.parser_version = std::string(kPokerStarsParserVersion);
  hand.import_status = HandImportStatus::Parsed;
  hand.source = HandHistorySource::Imported;

  auto messages = validate_imported_hand(hand);
  if (!messages.empty()) return make_error(join_validation_errors(messages));
  return hand;
}

std::vector<std::string> split_pokerstars_hands(std::string_view text) {
  std::vector<std::string> blocks;
  std::vector<std::string_view> block;
  auto close = [&] {
    std::string joined;
    for (std::size_t i = 0; i < block.size(); ++i) {
      if (i > 0) joined += '\n';
      joined += block[i];
    }
    blocks.push_back(std::move(joined));
    block.clear();
  };
  for (std::string_view line : split_lines(text)) {
    if (pokerstars_marker_at_start(line) && !block.empty()) close();
    if (!block.empty() || !is_blank(line)) block.push_back(line);
  }
  if (!block.empty()) close();
  return blocks;
}

Result<ParsedHandText> parse_pokerstars_text(std::string_view text) {
  auto blocks = split_pokerstars_hands(text);
  if (blocks.empty()) return make_error("PokerStars parser did not find any hands in the input");
  bool some_hand_dealt_to_hero = false;
  for (const auto& block : blocks) {
    if (has_dealt_to_line(split_lines(block))) {
      some_hand_dealt_to_hero = true;
      break;
    }
  }
  ParsedHandText parsed;
  for (auto& block : blocks) {
    auto hand = parse_pokerstars_hand(block);
    if (hand.ok()) {
      parsed.hands.push_back(std::move(*hand));
      continue;
    }
    auto lines = split_lines(block);
    bool sat_out = hand.error().message == kMissingDealtTo && !has_dealt_to_line(lines);
    if (!sat_out || !some_hand_dealt_to_hero) return hand.error();
    SetAsideHand aside;
    if (auto marker = pokerstars_marker_at_start(lines[0])) {
      if (auto id = text_between(lines[0], *marker, ":")) {
        aside.hand_id = std::string(trim_white_space(*id));
      }
    }
    aside.error = hand.error().message;
    aside.raw_text = std::move(block);
    parsed.set_aside.push_back(std::move(aside));
  }
  return parsed;
}

}  // namespace veltraxin::hand_history
