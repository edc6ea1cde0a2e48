#include "hand_history/hand_walk.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "core/uuid.h"
#include "hand_history/hand_checks.h"

namespace veltraxin::hand_history {

namespace {

void add_board_cards(std::vector<std::string>& board, std::vector<std::string> cards,
                     std::size_t replace_from) {
  if (cards.size() >= replace_from) {
    board = std::move(cards);
    return;
  }
  for (auto& card : cards) board.push_back(std::move(card));
}

// Every pot the hero wins adds up: with side pots there is one
// "collected … from …" line per pot.
Status read_collected_line(HandWalk& walk, std::string_view line, MoneyReader money) {
  std::string prefix = walk.hero + " collected ";
  if (!starts_with(line, prefix)) return {};
  std::string_view rest = line.substr(prefix.size());
  std::size_t from = rest.find(" from ");
  if (from == std::string_view::npos) return {};
  VX_TRY(double amount, money(rest.substr(0, from)));
  walk.collected = walk.collected.value_or(0.0) + amount;
  return {};
}

// "Seat N:", the start every seat line shares with the summary's lines.
bool starts_with_seat_number(std::string_view text) {
  constexpr std::string_view kSeat = "Seat ";
  std::size_t at = kSeat.size();
  while (at < text.size() && is_digit(text[at])) ++at;
  return at > kSeat.size() && at < text.size() && text[at] == ':';
}

// Where the first word holding a digit starts, or the text's size.
std::size_t first_word_with_digit(std::string_view text) {
  std::size_t word = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') {
      word = i + 1;
    } else if (is_digit(text[i])) {
      return word;
    }
  }
  return text.size();
}

// starts_with for a non-empty prefix, its first byte compared in line: the
// text cut runs it several times on every line imported, and few lines share
// that byte with a header or the table line.
bool begins_with(std::string_view text, std::string_view prefix) {
  return !text.empty() && text.front() == prefix.front() && starts_with(text, prefix);
}

// Where a section heading stands in a hand. A later phase follows an earlier
// one. Boards are ordered by run and street: the board dealt once comes
// before the boards of a run-it-twice, each run deals flop, turn and river in
// turn, and the first run's street comes no later than the second's, whether
// the client writes one run after the other or street by street.
struct SectionHeading {
  std::string_view text;
  bool pokerstars;
  bool winamax;
  std::uint8_t phase;
  std::uint8_t run;     // 0: the board dealt once; 1 and 2: a run-it-twice
  std::uint8_t street;  // 1 flop, 2 turn, 3 river; boards only
};

enum : std::uint8_t { kBlindsPhase, kPreflopPhase, kBoardPhase, kShowDownPhase, kSummaryPhase };

constexpr std::array<SectionHeading, 16> kSectionHeadings{{
    {"*** ANTE/BLINDS ***", false, true, kBlindsPhase, 0, 0},
    {"*** HOLE CARDS ***", true, false, kPreflopPhase, 0, 0},
    {"*** PRE-FLOP ***", false, true, kPreflopPhase, 0, 0},
    {"*** FLOP ***", true, true, kBoardPhase, 0, 1},
    {"*** TURN ***", true, true, kBoardPhase, 0, 2},
    {"*** RIVER ***", true, true, kBoardPhase, 0, 3},
    {"*** FIRST FLOP ***", true, true, kBoardPhase, 1, 1},
    {"*** FIRST TURN ***", true, true, kBoardPhase, 1, 2},
    {"*** FIRST RIVER ***", true, true, kBoardPhase, 1, 3},
    {"*** SECOND FLOP ***", true, true, kBoardPhase, 2, 1},
    {"*** SECOND TURN ***", true, true, kBoardPhase, 2, 2},
    {"*** SECOND RIVER ***", true, true, kBoardPhase, 2, 3},
    {"*** SHOW DOWN ***", true, true, kShowDownPhase, 0, 0},
    {"*** FIRST SHOW DOWN ***", true, true, kShowDownPhase, 1, 0},
    {"*** SECOND SHOW DOWN ***", true, true, kShowDownPhase, 2, 0},
    {kSummaryHeading, true, true, kSummaryPhase, 0, 0},
}};

// True when a hand prints `a` before `b` whenever it prints both.
bool comes_before(const SectionHeading& a, const SectionHeading& b) {
  if (a.phase != b.phase) return a.phase < b.phase;
  if (a.phase == kBoardPhase) {
    if (a.run == b.run) return a.street < b.street;
    return a.run == 0 || (a.run == 1 && b.run == 2 && a.street <= b.street);
  }
  if (a.phase == kShowDownPhase) return a.run == 1 && b.run == 2;
  return false;
}

std::vector<ImportedStreetActions> street_groups(HandWalk& walk) {
  std::vector<ImportedStreetActions> groups;
  constexpr std::array<ActionStreet, 4> kStreets{ActionStreet::Preflop, ActionStreet::Flop,
                                                 ActionStreet::Turn, ActionStreet::River};
  for (std::size_t s = 0; s < kStreets.size(); ++s) {
    groups.push_back(ImportedStreetActions{kStreets[s], std::move(walk.street_actions[s])});
  }
  return retain_dealt_streets(std::move(groups), walk.board.size());
}

// What a chat line writes between the player's name and the text.
constexpr std::string_view kSaid = " said, \"";

}  // namespace

bool reads_as_chat_line(std::string_view line) {
  line = trim_trailing_white_space(line);
  if (line.empty() || line.back() != '"') return false;
  const std::size_t said = line.find(kSaid);
  return said != std::string_view::npos && said + kSaid.size() < line.size() &&
         !is_blank(line.substr(0, said));
}

std::vector<std::string_view> hand_lines(std::string_view text) {
  std::vector<std::string_view> lines = split_lines(text);
  if (lines.size() > 1) {
    lines.erase(std::remove_if(lines.begin() + 1, lines.end(),
                               [](std::string_view line) { return is_chat_line(line); }),
                lines.end());
  }
  return lines;
}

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

namespace {

// The quoted name of a table line that starts with `prefix`.
std::optional<std::string> quoted_table_name(std::string_view line, std::string_view prefix) {
  std::string_view rest = line.substr(prefix.size());
  std::size_t close = rest.rfind('\'');
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(0, close));
}

}  // namespace

std::optional<std::string> find_table_name(const std::vector<std::string_view>& lines,
                                           std::string_view prefix) {
  for (std::string_view line : lines) {
    if (starts_with(line, prefix)) return quoted_table_name(line, prefix);
  }
  return std::nullopt;
}

std::optional<std::string> find_table_name(const std::vector<std::string_view>& lines,
                                           const HandHeaders& headers) {
  bool seat_list = false;
  for (std::string_view line : lines) {
    seat_list = seat_list || (starts_with(line, "Seat ") && starts_with_seat_number(line));
    if (starts_with(line, headers.table_line)) return quoted_table_name(line, headers.table_line);
    if (!seat_list && starts_with(line, headers.other_table_line)) {
      return quoted_table_name(line, headers.other_table_line);
    }
  }
  return std::nullopt;
}

Status check_section_headings(const std::vector<std::string_view>& lines, PokerRoom room) {
  const bool pokerstars = room == PokerRoom::PokerStars;
  // The headings met so far, in the order met.
  std::array<std::size_t, kSectionHeadings.size()> met{};
  std::size_t met_count = 0;
  for (std::string_view line : lines) {
    const std::string_view text = trim_leading_white_space(line);
    if (text.size() <= kSectionMark.size() || !begins_with(text, kSectionMark)) continue;
    // The first letter after the mark tells most headings apart.
    const char letter = text[kSectionMark.size()];
    std::size_t index = 0;
    while (index < kSectionHeadings.size() &&
           !(kSectionHeadings[index].text[kSectionMark.size()] == letter &&
             starts_with(text, kSectionHeadings[index].text))) {
      ++index;
    }
    if (index == kSectionHeadings.size()) continue;
    const SectionHeading& heading = kSectionHeadings[index];
    if (!(pokerstars ? heading.pokerstars : heading.winamax)) {
      return make_error(fmt::format("section '{}' is not a {} section", heading.text,
                                    pokerstars ? "PokerStars" : "Winamax"));
    }
    for (std::size_t i = 0; i < met_count; ++i) {
      if (met[i] == index) {
        return make_error(fmt::format("section '{}' appears twice", heading.text));
      }
    }
    for (std::size_t i = 0; i < met_count; ++i) {
      if (comes_before(heading, kSectionHeadings[met[i]])) {
        return make_error(fmt::format("section '{}' comes after '{}'", heading.text,
                                      kSectionHeadings[met[i]].text));
      }
    }
    met[met_count++] = index;
  }
  return {};
}

bool read_street_heading(HandWalk& walk, std::string_view line, FlopBracket flop) {
  if (starts_with(line, "*** FLOP ***")) {
    std::size_t open = flop == FlopBracket::First ? line.find('[') : line.rfind('[');
    if (open != std::string_view::npos) {
      std::size_t close = line.find(']', open + 1);
      if (close != std::string_view::npos) {
        for (auto& card : parse_card_tokens(line.substr(open + 1, close - open - 1))) {
          walk.board.push_back(std::move(card));
        }
      }
    }
    walk.street = ActionStreet::Flop;
    return true;
  }
  if (starts_with(line, "*** TURN ***")) {
    add_board_cards(walk.board, parse_board_cards(line), 4);
    walk.street = ActionStreet::Turn;
    return true;
  }
  if (starts_with(line, "*** RIVER ***")) {
    add_board_cards(walk.board, parse_board_cards(line), 5);
    walk.street = ActionStreet::River;
    return true;
  }
  if (starts_with(line, "*** SHOW DOWN ***")) {
    walk.street = ActionStreet::Showdown;
    return true;
  }
  if (starts_with(line, kSummaryHeading)) {
    walk.street = ActionStreet::Summary;
    return true;
  }
  return false;
}

std::string_view without_amount_ending(std::string_view text) {
  if (std::size_t cut = text.find(" and is all-in"); cut != std::string_view::npos) {
    return text.substr(0, cut);
  }
  constexpr std::string_view kOutOfPosition = " out of position";
  constexpr std::string_view kCapReached = " and has reached the ";
  // Only an ending, or a line pasted with spaces after it, ends in a letter
  // or white space; an amount never does but for its "k" or "M".
  if (text.empty() || is_digit(text.back())) return text;
  text = trim_trailing_white_space(text);
  if (ends_with(text, kOutOfPosition)) return text.substr(0, text.size() - kOutOfPosition.size());
  if (ends_with(text, " cap")) {
    if (std::size_t cut = text.rfind(kCapReached); cut != std::string_view::npos) {
      return text.substr(0, cut);
    }
  }
  return text;
}

bool holds_seat(const std::vector<ImportedPlayer>& seats, std::string_view name) {
  name = trim_white_space(name);
  return std::any_of(seats.begin(), seats.end(),
                     [&](const ImportedPlayer& seat) { return seat.name == name; });
}

Status check_seated(const std::vector<ImportedPlayer>& seats, std::string_view name,
                    std::string_view deed) {
  // A hand without a seat, or a line without a name, is refused for that.
  if (seats.empty() || is_blank(name) || holds_seat(seats, name)) return {};
  return make_error(fmt::format("player '{}' {} but holds no seat", trim_white_space(name), deed));
}

Result<bool> read_post_line(HandWalk& walk, std::string_view line, const PostGrammar& grammar) {
  // Most lines of the walk are no post: one search tells.
  const std::size_t marker_at = line.find(grammar.marker);
  if (marker_at == std::string_view::npos) return false;
  auto name = seat_name_at_start(
      line, walk.players, [&](std::string_view rest) { return starts_with(rest, grammar.marker); });
  std::size_t name_end = marker_at;
  if (name) {
    name_end = name->size();
  } else {
    // Without a seated name, only a line that names its post reads as one,
    // not any other line that holds the word.
    const std::string_view post = line.substr(name_end + grammar.marker.size());
    if (!starts_with(post, "small ") && !starts_with(post, "big ") &&
        !starts_with(post, grammar.ante_words)) {
      return false;
    }
    VX_CHECK(check_seated(walk.players, line.substr(0, name_end), "posts"));
  }
  const std::string_view player = trim_white_space(line.substr(0, name_end));
  std::string_view rest = line.substr(name_end + grammar.marker.size());
  const bool ante = starts_with(rest, grammar.ante_words);
  if (ante) rest.remove_prefix(grammar.ante_words.size());
  rest = without_amount_ending(rest);
  // A blind's amount follows the words that name it ("posts small & big
  // blinds $0.03"); Winamax writes a space inside large ones ("1 500").
  if (!ante) rest = rest.substr(std::min(rest.size(), first_word_with_digit(rest)));
  auto amount = finite_money(rest, grammar.money);
  if (!amount) return make_error(fmt::format("Invalid amount in line: {}", line));
  if (ante) {
    walk.antes.push_back(ImportedAnte{std::string(player), *amount});
  } else if (player == walk.hero) {
    walk.hero_blinds += *amount;
  }
  return true;
}

std::optional<double> ActionRead::amount_of(std::string_view text, MoneyReader money) {
  auto amount = tolerated_money(text, money);
  if (!amount) amounts_read = false;
  return amount;
}

std::string_view add_shown_cards(HandWalk& walk, std::string_view line, std::size_t name_end) {
  ShownHoleCards shown;
  shown.player_name = std::string(trim_white_space(line.substr(0, name_end)));
  if (auto cards = text_between(line, "[", "]")) shown.cards = parse_card_tokens(*cards);
  walk.shown.push_back(std::move(shown));
  return walk.shown.back().player_name;
}

namespace {

// Every "Dealt to name [cards]" line names a seated player, the hero's first.
Status check_dealt_to_line(const HandWalk& walk, std::string_view line) {
  auto name = text_between(line, kDealtTo, " [");
  if (!name) return {};
  return check_seated(walk.players, *name, "is dealt cards");
}

Status read_action_line(HandWalk& walk, std::string_view line, const StreetGrammar& grammar) {
  // The header and the table line, which come before the seats, are never
  // actions, whatever words a table's name holds.
  if (walk.players.empty()) return {};
  auto read = grammar.action_line(line, walk.players);
  if (!read) return {};
  if (!read->seated) VX_CHECK(check_seated(walk.players, read->action.player_name, "acts"));
  if (!read->amounts_read) return make_error(fmt::format("Invalid amount in line: {}", line));
  walk.street_actions[static_cast<std::size_t>(walk.street)].push_back(std::move(read->action));
  return {};
}

}  // namespace

Status read_street_line(HandWalk& walk, std::string_view line, const StreetGrammar& grammar) {
  if (walk.street != ActionStreet::Summary && starts_with(line, kDealtTo)) {
    return check_dealt_to_line(walk, line);
  }
  switch (walk.street) {
    case ActionStreet::Preflop:
    case ActionStreet::Flop:
    case ActionStreet::Turn:
    case ActionStreet::River:
      VX_CHECK(read_action_line(walk, line, grammar));
      break;
    case ActionStreet::Summary:
      VX_CHECK(grammar.summary_line(walk, line));
      break;
    case ActionStreet::Showdown:
      if (auto player = grammar.showdown_line(walk, line)) {
        VX_CHECK(check_seated(walk.players, *player, "shows"));
      }
      break;
  }
  return read_collected_line(walk, line, grammar.money);
}

ImportedHand hand_from_walk(HandFrame frame, HandWalk& walk) {
  ImportedHand hand;
  hand.id = new_uuid_v4();
  hand.room = frame.room;
  hand.hand_id = std::move(frame.hand_id);
  hand.hero_name = frame.hero.name;
  hand.stakes = std::move(frame.stakes);
  hand.date = frame.date;
  hand.table_name = std::move(frame.table_name);
  hand.positions = assign_table_positions(walk.players, frame.button);
  if (hand.positions.empty()) {
    hand.parse_warnings.emplace_back("Could not infer table positions from seat/button data");
  }
  if (walk.board.empty()) {
    hand.parse_warnings.emplace_back("Board was empty; this may be a preflop-only hand");
  }
  if (!walk.total_pot) hand.parse_warnings.emplace_back("Summary total pot was not found");
  hand.blinds = frame.blinds;
  hand.result.currency = std::move(frame.currency);
  hand.result.total_pot = walk.total_pot;
  hand.result.rake = walk.rake;
  hand.result.collected = walk.collected;
  hand.hero_cards = std::move(frame.hero.cards);
  hand.actions_by_street = street_groups(walk);
  hand.board = std::move(walk.board);
  hand.players = std::move(walk.players);
  hand.antes = std::move(walk.antes);
  hand.stacks = std::move(walk.stacks);
  hand.bounties = std::move(walk.bounties);
  if (!walk.shown.empty() || !walk.summary_lines.empty()) {
    hand.showdown = ImportedShowdown{std::move(walk.shown), std::move(walk.summary_lines)};
  }
  hand.raw_text = std::string(frame.raw_text);
  hand.parser_version = std::string(frame.parser_version);
  hand.import_status = HandImportStatus::Parsed;
  hand.source = HandHistorySource::Imported;
  return hand;
}

std::vector<HandBlock> split_hand_blocks(std::string_view text, const HandHeaders& headers) {
  std::vector<HandBlock> blocks;
  std::vector<std::string_view> block;
  // How far the block's summary has come. Pasted hands carry blank lines
  // between their sections, so only a blank line after a written summary
  // line ends a hand.
  enum class Summary { NotYet, Heading, Written, Ended };
  Summary summary = Summary::NotYet;
  bool holds_table_line = false;
  bool read_hand = false;  // the block starts at a header of the room
  // How far the block's seat list has come: it ends at the first written
  // line after it that is no seat line (a post, an action, a heading).
  enum class SeatList { NotYet, Open, Ended };
  SeatList seat_list = SeatList::NotYet;
  bool in_play = false;  // the block holds a section heading
  auto close_block = [&](bool cut_short) {
    if (block.empty()) return;
    blocks.push_back(HandBlock{join_lines(block), cut_short});
    block.clear();
    summary = Summary::NotYet;
    holds_table_line = false;
    read_hand = false;
    seat_list = SeatList::NotYet;
    in_play = false;
  };
  auto add_line = [&](std::string_view line, std::string_view text_start, bool chat) {
    const bool blank = text_start.empty();
    // Text after a finished hand that no header starts (a note, stray lines,
    // chat) is a block of its own and never adds to the hand's values.
    if (!blank && summary == Summary::Ended) close_block(false);
    if (block.empty() && blank) return;
    block.push_back(line);
    // Chat is no line of the summary: a blank line after it keeps the hand
    // open as it would without it.
    if (chat) return;
    if (blank) {
      if (summary == Summary::Written) summary = Summary::Ended;
    } else if (starts_with(text_start, kSummaryHeading)) {
      summary = Summary::Heading;
    } else if (summary == Summary::Heading) {
      summary = Summary::Written;
    }
  };
  auto starts_unread_hand = [&](std::string_view text_start) {
    for (std::string_view header : headers.unread_headers) {
      if (begins_with(text_start, header)) return true;
    }
    return false;
  };
  for (std::string_view line : split_lines(text)) {
    // A hand cut before its summary runs on to the next header, so whatever
    // shows that another hand begins must end it: a header the room does not
    // read, a second table line where the next hand's header was dropped (of
    // either room's form: the first one a block holds is its own, as some
    // clients wrote "Table '" without the colon), or a seat list once the
    // hand's own has ended, where its table line was dropped too. A hand the
    // room does not read is not searched for a seat list: the other room's
    // summary may write what reads as one ("Seat 1: Hero (button) collected
    // ($0.24)").
    const std::string_view text_start = trim_leading_white_space(line);
    // What a player says starts, ends or cuts no hand, whatever it quotes (a
    // header, a table line, a seat), nor moves the seat list or the summary
    // on: a hand is cut as it would be without it.
    if (is_chat_line(text_start)) {
      add_line(line, text_start, /*chat=*/true);
      continue;
    }
    const bool table_line = begins_with(text_start, headers.table_line) ||
                            begins_with(text_start, headers.other_table_line);
    const bool unread_header = starts_unread_hand(text_start);
    const bool seat_line = read_hand && begins_with(text_start, "Seat ");
    const bool seat_list_line = seat_line && headers.seat_list_line(text_start);
    if ((table_line && holds_table_line) ||
        (seat_list_line && (in_play || seat_list == SeatList::Ended)) || unread_header) {
      close_block(false);
    }
    // Each header on the line starts a block; the text before a header that
    // does not start the line ends the block it belongs to, cut short.
    std::size_t piece = 0;
    bool header_on_line = false;
    for (std::size_t at = headers.find(line, 0); at != std::string_view::npos;
         at = headers.find(line, at + 1)) {
      std::string_view before = line.substr(piece, at - piece);
      if (piece == 0 && is_blank(before)) {
        close_block(false);
      } else {
        add_line(before, trim_leading_white_space(before), /*chat=*/false);
        close_block(true);
      }
      piece = at;
      header_on_line = true;
    }
    add_line(line.substr(piece), piece == 0 ? text_start : line.substr(piece), /*chat=*/false);
    if (header_on_line) read_hand = true;
    // Unless a header later on the line started another block, whose table
    // line, seat or heading this is not. Any line that starts "Seat N:" keeps
    // the seat list open, so that a seat with a note of a form not foreseen
    // never parts a hand from the rest of its seats.
    if (piece == 0) {
      if (table_line) holds_table_line = true;
      if (begins_with(text_start, kSectionMark)) in_play = true;
      if (seat_list_line || (seat_line && starts_with_seat_number(text_start))) {
        if (seat_list == SeatList::NotYet) seat_list = SeatList::Open;
      } else if (seat_list == SeatList::Open && !text_start.empty()) {
        seat_list = SeatList::Ended;
      }
    }
  }
  close_block(false);
  return blocks;
}

std::string_view finished_hands_text(std::string_view text) {
  std::size_t finished = 0;    // the end of the last blank line
  bool blank_line = true;      // the current line holds only white space so far
  bool written_after = false;  // something other than white space follows `finished`
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      if (blank_line) {
        finished = i + 1;
        written_after = false;
      }
      blank_line = true;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      blank_line = false;
      written_after = true;
    }
  }
  return written_after ? text.substr(0, finished) : text;
}

std::string_view settled_hands_text(std::string_view text) {
  const std::string_view finished = finished_hands_text(text);
  for (std::string_view line : split_lines(text.substr(finished.size()))) {
    if (starts_with(trim_leading_white_space(line), kSummaryHeading)) return text;
  }
  return finished;
}

Result<ParsedHandText> parse_hand_blocks(
    std::vector<HandBlock> blocks, Result<ImportedHand> (*parse_hand)(std::string_view text),
    std::optional<std::string> (*set_aside_id)(std::string_view first_line)) {
  ParsedHandText parsed;
  parsed.hands.reserve(blocks.size());
  for (HandBlock& block : blocks) {
    auto hand = parse_hand(block.text);
    if (hand.ok() && !block.cut_short) {
      parsed.hands.push_back(std::move(*hand));
      continue;
    }
    // A cut-short hand that still reads lacks what its text lost; its own
    // error, when it has one, says more than the cut.
    SetAsideHand aside;
    std::string_view text = block.text;
    aside.hand_id = set_aside_id(text.substr(0, text.find('\n')));
    aside.error = hand.ok() ? std::string(kCutShortHand) : std::move(hand).error().message;
    aside.raw_text = std::move(block.text);
    parsed.set_aside.push_back(std::move(aside));
  }
  if (parsed.hands.empty()) {
    if (parsed.set_aside.empty()) return make_error("No hand in the text");
    return make_error(std::move(parsed.set_aside.front().error));
  }
  return parsed;
}

}  // namespace veltraxin::hand_history
