/*
 * Exercises the hand-history text parser at three levels. parse_winamax_hand reads one hand into
 * an ImportedHand or an error message. parse_winamax_text splits a whole file at each header,
 * keeps the hands that read and sets aside the rest. The parser registry routes text to the parser
 * and prefixes its errors. Smaller helpers are tested on their own: markup rewriting, card tokens,
 * money amounts, and seat and action lines. Most cases start from a fixture hand and edit one
 * piece with with(), so each expectation isolates a single rule.
 */
#include "hand_history/winamax.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "hand_history/hand_walk.h"
#include "hand_history/parser_registry.h"
#include "hand_history/winamax_summary.h"
#include "json/timestamp.h"
#include "support/fixture_edit.h"
#include "support/pokerstars_hands.h"
#include "support/winamax_hands.h"

namespace veltraxin::hand_history {
namespace {

using testing::kHandW1;
using testing::kHandW1Markup;
using testing::kHandW2;
using testing::kHandW3Tournament;
using testing::kSummaryW3;
using testing::with;

// Every parsed hand in these tests ends its parse_warnings with this text, after any warnings
// about positions, board or pot.
constexpr std::string_view kBlindsWarning =
    "Winamax parser currently extracts only normalized post-hand study fields; blind posting "
    "details are not preserved as separate actions.";

// On a failed read this records a test failure carrying the parser's message. It then returns a
// default ImportedHand, so the calling test goes on and fails on its field checks instead of
// dereferencing an error.
ImportedHand parse(std::string_view text) {
  auto hand = parse_winamax_hand(text);
  EXPECT_TRUE(hand.ok()) << (hand.ok() ? "" : hand.error().message);
  return hand.ok() ? *hand : ImportedHand{};
}

// Collapses success to the marker (parsed), so one table column can expect either an error message
// or a successful read.
std::string error_of(std::string_view text) {
  auto hand = parse_winamax_hand(text);
  return hand.ok() ? "(parsed)" : hand.error().message;
}

// Edits the plain cash fixture; used where the changed piece lies in its header.
std::string header_with(std::string_view header_piece, std::string_view replacement) {
  return with(kHandW1, header_piece, replacement);
}

TEST(WinamaxHand, plain_cash_hand_reads_every_field) {
  ImportedHand h = parse(kHandW1);
  EXPECT_EQ(h.room, PokerRoom::Winamax);
  EXPECT_EQ(h.hand_id, "1234567-10-1700000000");
  EXPECT_EQ(h.hero_name, "Hero");
  EXPECT_EQ(h.game_type, ImportedGameType::Cash);
  EXPECT_EQ(h.tournament_id, std::nullopt);
  EXPECT_EQ(h.tournament_subformat, std::nullopt);
  // stakes keeps the header's text as written, while blinds holds the numbers with a currency
  // code.
  EXPECT_EQ(h.stakes, "0.01\u20ac/0.02\u20ac");
  EXPECT_EQ(h.blinds, (ImportedBlindLevel{0.01, 0.02, "EUR"}));
  EXPECT_EQ(json::format_rfc3339(h.date), "2024-01-15T20:30:00Z");
  EXPECT_EQ(h.table_name, "Nice 01");
  EXPECT_EQ(h.players, (std::vector<ImportedPlayer>{{1, "Hero"}, {2, "Villain"}}));
  EXPECT_EQ(h.positions, (std::vector<ImportedPosition>{{"Hero", "BTN"}, {"Villain", "BB"}}));
  EXPECT_EQ(h.stacks, (std::vector<ImportedStack>{{"Hero", 2.0}, {"Villain", 2.0}}));
  EXPECT_TRUE(h.antes.empty());
  EXPECT_TRUE(h.bounties.empty());
  EXPECT_EQ(h.hero_cards, (std::vector<std::string>{"Ah", "Kd"}));
  EXPECT_EQ(h.board, (std::vector<std::string>{"2c", "7h", "Ts"}));
  ASSERT_EQ(h.actions_by_street.size(), 2u);
  EXPECT_EQ(h.actions_by_street[0].street, ActionStreet::Preflop);
  EXPECT_EQ(h.actions_by_street[0].actions[0],
            (ImportedAction{"Hero", "raise", 0.04, 0.06, "Hero raises 0.04\u20ac to 0.06\u20ac"}));
  EXPECT_EQ(h.actions_by_street[0].actions.size(), 2u);
  EXPECT_EQ(h.actions_by_street[1].street, ActionStreet::Flop);
  EXPECT_EQ(h.actions_by_street[1].actions.size(), 3u);
  ASSERT_TRUE(h.showdown);
  EXPECT_TRUE(h.showdown->shown_hole_cards.empty());
  EXPECT_EQ(h.showdown->summary_lines.size(), 2u);
  EXPECT_EQ(h.result, (ImportedResult{std::nullopt, "EUR", 0.12, 0.0, 0.12}));
  EXPECT_EQ(h.parse_warnings, std::vector<std::string>{std::string(kBlindsWarning)});
  EXPECT_EQ(h.parser_version, "winamax-txt/v9");
  EXPECT_EQ(h.import_status, HandImportStatus::Parsed);
  EXPECT_EQ(h.source, HandHistorySource::Imported);
  EXPECT_EQ(h.raw_text, kHandW1);
  // Two parses of the same text get different ids, so id is made per parse rather than derived
  // from the text.
  EXPECT_NE(parse(kHandW1).id, h.id);
}

TEST(WinamaxHand, forum_markup_gives_the_same_record_but_raw_text_and_id) {
  auto plain = parse_winamax_text(kHandW1);
  auto markup = parse_winamax_text(kHandW1Markup);
  ASSERT_TRUE(plain.ok() && markup.ok());
  ASSERT_EQ(markup->hands.size(), 1u);
  ImportedHand from_markup = markup->hands[0];
  EXPECT_NE(from_markup.id, plain->hands[0].id);
  // raw_text holds the rewritten text: plain Dealt to and flop lines appear, and no bold tags
  // remain.
  EXPECT_THAT(from_markup.raw_text, ::testing::HasSubstr("Dealt to Hero [Ah Kd]\n"));
  EXPECT_THAT(from_markup.raw_text, ::testing::HasSubstr("\n*** FLOP *** [2c 7h Ts]\n"));
  EXPECT_THAT(from_markup.raw_text, ::testing::Not(::testing::HasSubstr("[B]")));
  // Only id and raw_text may differ; copying them across must make the records compare equal field
  // by field.
  from_markup.id = plain->hands[0].id;
  from_markup.raw_text = plain->hands[0].raw_text;
  EXPECT_EQ(from_markup, plain->hands[0]);
}

TEST(WinamaxMarkup, headings_cards_and_board_lines_are_rewritten) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // A bold street heading becomes a *** NAME *** line and absorbs the next line when that line
  // holds cards: brackets drop, suits go lower case and 10 becomes T. Blinds and preflop headings
  // vanish. Dealt to and Board lines take their cards from the following line in the same way, but
  // a line that already carries bracketed cards is left alone.
  const std::vector<Case> cases = {
      {"[b]Turn[/b]\n[2c 7h Ts] [3D]", {"*** TURN *** [2c 7h Ts 3d]"}},
      {"[b]show down[/b]\n[b]SHOW-DOWN[/b]", {"*** SHOW DOWN ***", "*** SHOW DOWN ***"}},
      {"[b]blinds[/b]\n[b]preflop[/b]\nx", {"x"}},
      {"a\n[b]river[/b]", {"a", "*** RIVER ***"}},      // at the end: a heading alone
      {"[b]river[/b]\n  \n", {"*** RIVER ***", "  "}},  // no cards: the next line stays
      {"Dealt to Hero  \n10c 9c", {"Dealt to Hero [Tc 9c]"}},
      {"Dealt to Hero [Ah Kd]\n10c", {"Dealt to Hero [Ah Kd]", "10c"}},
      {"  Board: 5 cards\nah kd qc", {"Board: [Ah Kd Qc]"}},
      {"Board:", {"Board:"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rewrite_winamax_markup(c.text), c.lines) << c.text;
  }
}

TEST(WinamaxMarkup, card_tokens_take_rank_then_suit) {
  // A token is rank then suit: 10 becomes T, ranks go upper case and suits lower case, and a token
  // that is not a rank with a letter suit comes back unchanged.
  const std::vector<std::pair<std::string, std::string>> tokens = {
      {"10h", "Th"}, {"ah", "Ah"},           {"KS", "Ks"},           {" qd ", "Qd"},
      {"x", "x"},    {"A\u2665", "A\u2665"}, {"\u00e9s", "\u00e9s"}, {"", ""},
  };
  for (const auto& [token, card] : tokens) {
    EXPECT_EQ(normalize_winamax_card_token(token), card) << token;
  }
  // Brackets drop, cards split on spaces including a no-break space, and they rejoin with single
  // spaces; an empty bracket pair gives an empty string.
  EXPECT_EQ(normalize_winamax_card_line(" [ah kd]\u00a010c "), "Ah Kd Tc");
  EXPECT_EQ(normalize_winamax_card_line(" [ ] "), "");
}

TEST(WinamaxHand, winnings_of_every_pot_add_up) {
  ImportedHand h = parse(kHandW2);
  EXPECT_EQ(h.result, (ImportedResult{std::nullopt, "EUR", 2.5, 0.0, 2.5}));
  EXPECT_EQ(h.board, (std::vector<std::string>{"2c", "7h", "Ts", "3d", "9s"}));
  EXPECT_EQ(h.positions,
            (std::vector<ImportedPosition>{{"Villain", "BTN"}, {"Other", "SB"}, {"Hero", "BB"}}));
  ASSERT_EQ(h.actions_by_street.size(), 4u);
  EXPECT_EQ(h.actions_by_street[0].actions[0],
            (ImportedAction{"Villain", "raise", 0.48, 0.5,
                            "Villain raises 0.48\u20ac to 0.50\u20ac and is all-in"}));
  ASSERT_TRUE(h.showdown);
  ASSERT_EQ(h.showdown->shown_hole_cards.size(), 3u);
  EXPECT_EQ(h.showdown->shown_hole_cards[0],
            (ShownHoleCards{"Villain", std::vector<std::string>{"Kc", "Kd"}}));

  // Pots named otherwise than "pot" count as well; another player's do not.
  std::string only_side = with(kHandW2, "Hero collected 1,50\u20ac from main pot",
                               "Villain collected 1,50\u20ac from main pot");
  // Moving the 1,50 main-pot win to Villain lowers Hero's collected from 2.5 to 1.0, so the
  // remaining 1.0 comes from Hero's other, differently named pots.
  EXPECT_EQ(parse(only_side).result.collected, 1.0);
}

TEST(WinamaxHand, non_finite_amounts_fail_where_money_is_needed_and_drop_elsewhere) {
  struct Case {
    std::string_view from;
    std::string_view to;
    std::string error;
  };
  // A bad amount in the blinds, the total pot, a collected line or the rake fails the whole hand,
  // with the offending text quoted.
  const std::vector<Case> fatal = {
      {"(0.01\u20ac/0.02\u20ac)", "(0.01\u20ac/inf\u20ac)",
       "Invalid money amount 'inf': invalid float literal"},
      {"(0.01\u20ac/0.02\u20ac)", "(NaN/0.02\u20ac)",
       "Invalid money amount 'NaN': invalid float literal"},
      {"Total pot 0.12\u20ac", "Total pot 1e999\u20ac",
       "Invalid money amount '1e999\u20ac': invalid float literal"},
      {"Hero collected 0.12\u20ac", "Hero collected inf\u20ac",
       "Invalid money amount 'inf\u20ac': invalid float literal"},
      {"No rake", "Rake -inf", "Invalid money amount '-inf': invalid float literal"},
  };
  for (const Case& c : fatal) {
    EXPECT_EQ(error_of(with(kHandW1, c.from, c.to)), c.error) << c.to;
  }

  // An action or a post is never kept without its amount.
  EXPECT_EQ(error_of(with(kHandW1, "Villain calls 0.04\u20ac", "Villain calls inf\u20ac")),
            "Invalid amount in line: Villain calls inf\u20ac");
  EXPECT_EQ(
      error_of(with(kHandW1, "*** ANTE/BLINDS ***", "*** ANTE/BLINDS ***\nHero posts ante 1e400")),
      "Invalid amount in line: Hero posts ante 1e400");

  // A would-be seat whose stack does not read is no seat; a bounty that does
  // not read is left out.
  const std::string tolerated =
      with(kHandW1, "Seat 2: Villain (2\u20ac)",
           "Seat 2: Villain (2\u20ac)\nSeat 3: Ghost (nan\u20ac)\nSeat 4: B (5, inf bounty)");
  // Seat 3 is no seat at all, so the players go 1, 2, 4; seat 4 keeps its stack of 5 while its
  // bounty is dropped.
  ImportedHand h = parse(tolerated);
  EXPECT_EQ(h.players, (std::vector<ImportedPlayer>{{1, "Hero"}, {2, "Villain"}, {4, "B"}}));
  EXPECT_TRUE(h.bounties.empty());
}

// Some clients wrote the table line without its colon ("Table 'Nagoya'"):
// such a file stores the same hands, whole, with no table name.
TEST(WinamaxText, a_table_line_without_its_colon_keeps_every_hand_whole) {
  const std::string with_colons = testing::session_text({kHandW1, kHandW2, kHandW3Tournament});
  std::string without_colons = with_colons;
  // Each search restarts at the erased position, which cannot match again once its colon is gone.
  // at + 5 is the colon, because Table fills offsets 0 to 4 of the match.
  for (std::size_t at = without_colons.find("Table: '"); at != std::string::npos;
       at = without_colons.find("Table: '", at)) {
    without_colons.erase(at + 5, 1);
  }
  // Both line endings are run, so colon-less table detection must not depend on LF.
  for (const bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CRLF" : "LF");
    auto line_ends = [&](const std::string& text) {
      return crlf ? testing::with_crlf(text) : text;
    };
    auto colons = parse_winamax_text(line_ends(with_colons));
    auto plain = parse_winamax_text(line_ends(without_colons));
    ASSERT_TRUE(colons.ok() && plain.ok());
    EXPECT_TRUE(plain->set_aside.empty());
    ASSERT_EQ(plain->hands.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      ImportedHand expected = colons->hands[i];
      ImportedHand read = plain->hands[i];
      EXPECT_EQ(read.table_name, std::nullopt);
      // Each hand read without the colon is exactly that one character shorter than its
      // counterpart.
      EXPECT_EQ(read.raw_text.size() + 1, expected.raw_text.size());
      // The tournament's id comes from the header where no table name gives it.
      if (i == 2) expected.tournament_id = "2271234567";
      // Clears the fields that the colon legitimately changes, leaving every other field to match.
      for (ImportedHand* hand : {&expected, &read}) {
        hand->id.clear();
        hand->raw_text.clear();
        hand->table_name.reset();
      }
      EXPECT_EQ(read, expected) << i;
    }
  }
}

TEST(WinamaxHand, each_fault_has_its_own_message_in_check_order) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Each case breaks one thing in an otherwise valid hand, and the message names the first check
  // that fails, so reordering the checks changes these strings. A HandId marker with nothing after
  // # passes the presence check but fails the later handId is required check. A hero name made
  // only of a no-break space fails as empty.
  const std::vector<Case> cases = {
      {"", "Winamax hand is empty"},
      {"Title\n" + std::string(kHandW1), "Winamax hand must start with 'Winamax Poker -'"},
      {header_with("HandId: #", "Hand: #"), "Missing Winamax hand id"},
      {header_with("Holdem no limit (0.01\u20ac/0.02\u20ac)", "Holdem no limit"),
       "Missing stakes in Winamax header"},
      {header_with("(0.01\u20ac/0.02\u20ac)", "(0.02\u20ac)"),
       "Could not parse blinds from stakes '0.02\u20ac'"},
      {header_with("(0.01\u20ac/0.02\u20ac)", "(x/y)"),
       "Invalid money amount 'y': invalid float literal"},
      {header_with("2024/01/15 20:30:00", "2024/02/30 20:30:00"),
       "Invalid Winamax date: input is out of range"},
      {header_with("20:30:00 UTC", "20:30:00 UTC extra"), "Invalid Winamax date: trailing input"},
      // Beyond the instants a timestamp can hold (1678 to 2261).
      {header_with("2024/01/15", "3024/01/15"), "Invalid Winamax date: input is out of range"},
      {header_with("2024/01/15", "1024/01/15"), "Invalid Winamax date: input is out of range"},
      {with(kHandW1, "Dealt to Hero [Ah Kd]", "Dealt to Hero"),
       "Missing 'Dealt to' line for hero cards"},
      {with(kHandW1, "Total pot 0.12\u20ac", "Total pot x"),
       "Invalid money amount 'x': invalid float literal"},
      {with(with(kHandW1, "Seat 1: Hero (2\u20ac)\n", ""), "Seat 2: Villain (2\u20ac)\n", ""),
       "Winamax hand has no seat declarations"},
      {header_with("#1234567-10-1700000000", "#"), "handId is required"},
      {with(kHandW1, "Dealt to Hero [", "Dealt to \u00a0 ["), "heroName is required"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(c.text), c.error) << c.text.substr(0, 120);
  }
}

TEST(WinamaxHand, stakes_dates_and_formats_read_from_the_header) {
  // With three stake figures the last two are the blinds: 50/100/200 gives 100 and 200, and the
  // lack of a currency sign means chips with no currency.
  ImportedHand chips = parse(header_with("(0.01\u20ac/0.02\u20ac)", "(50/100/200)"));
  EXPECT_EQ(chips.blinds, (ImportedBlindLevel{100, 200, std::nullopt}));
  EXPECT_EQ(chips.result.currency, std::nullopt);
  EXPECT_EQ(parse(header_with("(0.01\u20ac/0.02\u20ac)", "($1/$2)")).blinds,
            (ImportedBlindLevel{1, 2, "USD"}));
  // Any zone word, a repeated one, or none leaves the clock time read as UTC, and a one-digit hour
  // pads to 09.
  for (std::string_view zone : {" UTC", " CET", " ET", " UTC UTC", ""}) {
    ImportedHand h = parse(header_with("20:30:00 UTC", "9:05:00" + std::string(zone)));
    EXPECT_EQ(json::format_rfc3339(h.date), "2024-01-15T09:05:00Z") << zone;
  }

  struct Format {
    std::string header_start;  // replaces "CashGame"
    ImportedGameType game_type;
    std::optional<std::string> tournament_id;
    std::optional<TournamentSubFormat> sub_format;
  };
  // Tournament ids here come from the hand id's first figure, 1234567. A Knockout name or a
  // Satellite word sets the sub-format, Expresso becomes a spin-and-go, a bare Holdem an unknown
  // game, and Go Fast a cash game.
  const std::vector<Format> formats = {
      {"Tournament \"Sunday\" buyIn: 10\u20ac level: 1", ImportedGameType::Tournament, "1234567",
       TournamentSubFormat::MttRegular},
      {"Tournament \"Big Knockout\" buyIn: 10\u20ac", ImportedGameType::Tournament, "1234567",
       TournamentSubFormat::Pko},
      {"Tournament \"Qualif\" Satellite", ImportedGameType::Tournament, "1234567",
       TournamentSubFormat::Satellite},
      {"Tournament \"Expresso\"", ImportedGameType::SpinAndGo, "1234567", std::nullopt},
      {"Sit&Go \"Six\"", ImportedGameType::SitAndGo, "1234567", std::nullopt},
      {"Holdem", ImportedGameType::Unknown, std::nullopt, std::nullopt},
      {"Go Fast \"Gagarine\"", ImportedGameType::Cash, std::nullopt, std::nullopt},
  };
  for (const Format& f : formats) {
    ImportedHand h = parse(header_with("CashGame", f.header_start));
    EXPECT_EQ(h.game_type, f.game_type) << f.header_start;
    EXPECT_EQ(h.tournament_id, f.tournament_id) << f.header_start;
    EXPECT_EQ(h.tournament_subformat, f.sub_format) << f.header_start;
  }
  // A first figure with a letter in it, 12a4567, yields no tournament id.
  ImportedHand letters =
      parse(with(header_with("CashGame", "Tournament \"T\""), "#1234567-10", "#12a4567-10"));
  EXPECT_EQ(letters.tournament_id, std::nullopt);

  ImportedHand satellite =
      parse(header_with("CashGame", "Tournament \"Road\" Satellite 10 seats guaranteed"));
  // The count before seats guaranteed fills SatelliteMeta; a plain Satellite header keeps no meta.
  EXPECT_EQ(satellite.satellite_meta, (SatelliteMeta{10, std::nullopt}));
  EXPECT_EQ(parse(header_with("CashGame", "Tournament \"Road\" Satellite")).satellite_meta,
            std::nullopt);

  // A bounty in any seat makes the tournament a Pko even when its name says nothing of knockouts,
  // and the bounty leaves the stack at 1500 chips.
  std::string bounty = with(header_with("CashGame", "Tournament \"Sunday\""),
                            "Seat 2: Villain (2\u20ac)", "Seat 2: Villain (1500, 10\u20ac bounty)");
  ImportedHand pko = parse(bounty);
  EXPECT_EQ(pko.tournament_subformat, TournamentSubFormat::Pko);
  EXPECT_EQ(pko.stacks[1], (ImportedStack{"Villain", 1500}));
  EXPECT_EQ(pko.bounties, (std::vector<ImportedBounty>{{"Villain", 10}}));
}

TEST(WinamaxHand, preflop_hand_keeps_one_street_and_warns) {
  std::string text(kHandW1);
  text = with(text, "*** FLOP *** [2c 7h Ts]\nVillain checks\nHero bets 0.06\u20ac\n", "");
  text = with(text, "Table: 'Nice 01' 6-max (real money) Seat #1 is the button\n", "");
  text = with(text, "Total pot 0.12\u20ac | No rake\n", "");
  // Dropping the flop heading, the table line and the total pot triggers one warning each.
  ImportedHand h = parse(text);
  // Preflop held 2 actions; with the flop heading gone, the flop's remaining fold joins them for
  // 3.
  ASSERT_EQ(h.actions_by_street.size(), 1u);
  EXPECT_EQ(h.actions_by_street[0].actions.size(), 3u);  // the fold stays preflop
  EXPECT_EQ(h.table_name, std::nullopt);
  // Warnings come in check order, with the blinds notice last.
  EXPECT_EQ(h.parse_warnings, (std::vector<std::string>{
                                  "Could not infer table positions from seat/button data",
                                  "Board was empty; this may be a preflop-only hand",
                                  "Summary total pot was not found", std::string(kBlindsWarning)}));
}

TEST(WinamaxMoney, comma_is_the_decimal_point_and_euro_signs_drop) {
  struct Case {
    std::string text;
    std::optional<double> amount;
    std::string error;
  };
  // Spaces group thousands, a comma is the decimal point, euro signs may sit on either side, and
  // leading dollar signs drop. k and M scale by 1000 and 1000000, so 15.52k is 15520. A trailing
  // dollar sign, a dot after a comma, or an exponent is refused, and the message quotes the input
  // as given, spaces included.
  const std::vector<Case> cases = {
      {"1,50 \u20ac", 1.5, ""},
      {"\u20ac0.02", 0.02, ""},
      {"1 500", 1500, ""},
      {"$$12", 12, ""},
      {"15.52k", 15520, ""},
      {"1,5M", 1500000, ""},
      {"2k \u20ac", 2000, ""},
      {"1,500.00", std::nullopt, "Invalid money amount '1,500.00': invalid float literal"},
      {"1e3k", std::nullopt, "Invalid money amount '1e3k': invalid float literal"},
      {"2$", std::nullopt, "Invalid money amount '2$': invalid float literal"},
      {" \u20ac ", std::nullopt,
       "Invalid money amount ' \u20ac ': cannot parse float from empty string"},
  };
  for (const Case& c : cases) {
    auto amount = parse_winamax_money_amount(c.text);
    if (c.amount) {
      ASSERT_TRUE(amount.ok()) << c.text << ": " << amount.error().message;
      EXPECT_DOUBLE_EQ(*amount, *c.amount) << c.text;
    } else {
      ASSERT_FALSE(amount.ok()) << c.text;
      EXPECT_EQ(amount.error().message, c.error);
    }
  }
}

TEST(WinamaxLines, seat_and_action_lines) {
  // The stack is the last parenthesis group, so Mr (Big) Fish keeps its brackets as part of the
  // name.
  EXPECT_EQ(parse_winamax_seat_line("Seat 3: Mr (Big) Fish (1500, 10\u20ac bounty)"),
            (WinamaxSeat{3, "Mr (Big) Fish", 1500, 10.0}));
  // An unreadable bounty leaves the seat without a bounty instead of refusing the seat.
  EXPECT_EQ(parse_winamax_seat_line("Seat 3: Fish (1500, x bounty)"),
            (WinamaxSeat{3, "Fish", 1500, std::nullopt}));
  // Summary seat lines whose brackets hold no stack are not seats.
  EXPECT_EQ(parse_winamax_seat_line("Seat 2: Villain (big blind) folded before Flop"),
            std::nullopt);
  // A seat number of 256 is refused.
  EXPECT_EQ(parse_winamax_seat_line("Seat 256: Villain (2)"), std::nullopt);
  // Text after the stack group, such as is sitting out, does not stop the seat from reading.
  EXPECT_EQ(parse_winamax_seat_line("Seat 4: Zed (500, 5\u20ac bounty) is sitting out"),
            (WinamaxSeat{4, "Zed", 500, 5.0}));
  EXPECT_EQ(parse_winamax_seat_line("Seat 2: Keltu :D (2\u20ac)"),
            (WinamaxSeat{2, "Keltu :D", 2, std::nullopt}));

  struct Case {
    std::string line;
    std::optional<ImportedAction> action;
  };
  // Amounts after the verb fill the amount and, for raises, the to-amount. An unreadable raise
  // amount keeps the action with both empty, while posts and collected lines are not actions.
  const std::vector<Case> cases = {
      {"V folds", ImportedAction{"V", "fold", std::nullopt, std::nullopt, "V folds"}},
      {"V checks", ImportedAction{"V", "check", std::nullopt, std::nullopt, "V checks"}},
      {"V calls 1,5\u20ac", ImportedAction{"V", "call", 1.5, std::nullopt, "V calls 1,5\u20ac"}},
      {"V bets 20 and is all-in",
       ImportedAction{"V", "bet", 20, std::nullopt, "V bets 20 and is all-in"}},
      {"V raises 40 to 60", ImportedAction{"V", "raise", 40, 60, "V raises 40 to 60"}},
      {"V raises x", ImportedAction{"V", "raise", std::nullopt, std::nullopt, "V raises x"}},
      {"V posts big blind 20", std::nullopt},
      {"Hero collected 5 from pot", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_winamax_action_line(c.line), c.action) << c.line;
}

TEST(WinamaxText, hands_split_at_headers_and_keep_trailing_blank_lines) {
  // Leading blank lines vanish, and the first hand keeps two of the three newlines that precede
  // the next header.
  std::string text = "\n\n" + std::string(kHandW1) + "\n\n\n" + std::string(kHandW2);
  // The CRLF copy must give the same LF raw text, so line endings are normalised before splitting.
  for (const std::string& input : {text, testing::with_crlf(text)}) {
    auto parsed = parse_winamax_text(input);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    ASSERT_EQ(parsed->hands.size(), 2u);
    EXPECT_EQ(parsed->hands[0].raw_text, std::string(kHandW1) + "\n\n");
    EXPECT_EQ(parsed->hands[1].raw_text, kHandW2);
  }

  const std::string must_start = "Winamax hand must start with 'Winamax Poker -'";
  // The header match is case-sensitive, so a lower-case header leaves no hand start.
  EXPECT_EQ(parse_winamax_text(with(kHandW1, "Winamax Poker -", "winamax poker -")).error().message,
            must_start);
  EXPECT_EQ(parse_winamax_text("\n \n").error().message,
            "Winamax parser did not find any hands in the input");
  // Text before the first header is set aside; the hand still reads.
  auto marked = parse_winamax_text("\xEF\xBB\xBF" + std::string(kHandW1));
  ASSERT_TRUE(marked.ok()) << marked.error().message;
  EXPECT_EQ(marked->hands.size(), 1u);
  // The stray bytes carry no hand id because no header was read for them.
  EXPECT_EQ(marked->set_aside,
            (std::vector<SetAsideHand>{{std::nullopt, must_start, "\xEF\xBB\xBF"}}));

  // One hand that does not read is set aside; the others are kept.
  std::string broken = with(kHandW2, "Total pot 2.50\u20ac", "Total pot ?");
  // The broken hand sits between two good copies of the cash hand.
  auto whole =
      parse_winamax_text(std::string(kHandW1) + "\n" + broken + "\n" + std::string(kHandW1));
  ASSERT_TRUE(whole.ok()) << whole.error().message;
  EXPECT_EQ(whole->hands.size(), 2u);
  // The broken hand is set aside under its own hand id with its full text, and both good hands
  // still read.
  EXPECT_EQ(
      whole->set_aside,
      (std::vector<SetAsideHand>{
          {"1234567-11-1700000100", "Invalid money amount '?': invalid float literal", broken}}));
  // With no hand that reads, the text fails with its first hand's error.
  auto none =
      parse_winamax_text(broken + "\n" + with(kHandW1, "Total pot 0.12\u20ac", "Total pot x"));
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message, "Invalid money amount '?': invalid float literal");
}

TEST(WinamaxText, hands_the_hero_sat_out_are_set_aside) {
  auto registry = build_parser_registry();
  std::string sat_out = with(kHandW2, "Dealt to Hero [As Ad]\n", "");
  // Through the registry, parser errors gain the parser-error prefix shown below.
  auto parsed = parse_with_registered_parsers(registry, std::string(kHandW1) + "\n" + sat_out);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  ASSERT_EQ(parsed->hands.size(), 1u);
  EXPECT_EQ(parsed->hands[0].hand_id, "1234567-10-1700000000");
  ASSERT_EQ(parsed->set_aside.size(), 1u);
  EXPECT_EQ(
      parsed->set_aside[0],
      (SetAsideHand{"1234567-11-1700000100",
                    "Winamax parser error: Missing 'Dealt to' line for hero cards", sat_out}));

  // A lone hand that does not read fails the whole input instead of being set aside.
  auto alone = parse_with_registered_parsers(registry, sat_out);
  ASSERT_FALSE(alone.ok());
  EXPECT_EQ(alone.error().message, "Winamax parser error: Missing 'Dealt to' line for hero cards");
  // A "Dealt to" line that does not read fails its hand alike.
  std::string broken = with(kHandW2, "Dealt to Hero [As Ad]", "Dealt to Hero[As Ad]");
  // Without the space before the bracket the line is not taken as a Dealt to line, so the hand
  // fails as if the line were missing.
  auto with_broken = parse_with_registered_parsers(registry, std::string(kHandW1) + "\n" + broken);
  ASSERT_TRUE(with_broken.ok()) << with_broken.error().message;
  EXPECT_EQ(with_broken->hands.size(), 1u);
  ASSERT_EQ(with_broken->set_aside.size(), 1u);
  EXPECT_EQ(with_broken->set_aside[0].error,
            "Winamax parser error: Missing 'Dealt to' line for hero cards");
}

TEST(WinamaxText, the_registry_sends_winamax_text_to_the_winamax_parser) {
  auto registry = build_parser_registry();
  // Detection ignores letter case but does not accept a tournament-summary header.
  EXPECT_TRUE(detect_winamax_text("WINAMAX POKER - x HANDID: y"));
  EXPECT_FALSE(detect_winamax_text("Winamax Poker - Tournament summary : Freeroll(1)"));
  auto parsed = parse_with_registered_parsers(registry, kHandW1);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  EXPECT_EQ(parsed->hands[0].room, PokerRoom::Winamax);
  // Detection accepts lower-case text, but the parser then refuses it, so the error surfaces with
  // the registry prefix.
  auto refused = parse_with_registered_parsers(registry, "winamax poker - handid: 1");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message,
            "Winamax parser error: Winamax hand must start with 'Winamax Poker -'");
  EXPECT_EQ(detect_room_from_text("winamax poker - handid: 1"), PokerRoom::Winamax);
}

TEST(WinamaxHand, tournament_hands_meet_their_summary_and_keep_names_whole) {
  ImportedHand h = parse(kHandW3Tournament);
  EXPECT_EQ(h.game_type, ImportedGameType::Tournament);
  // The table name keeps its apostrophe, brackets and # suffix whole.
  EXPECT_EQ(h.table_name, "Hold'em Sunday(123703551)#07");
  // The table's tournament id, not the hand id's first figure.
  EXPECT_EQ(h.tournament_id, "123703551");
  auto summary = parse_winamax_tournament_summary(testing::kSummaryW3);
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->tournament_id, h.tournament_id);

  EXPECT_EQ(h.blinds, (ImportedBlindLevel{100, 200, std::nullopt}));  // chips
  EXPECT_EQ(h.result.currency, std::nullopt);
  EXPECT_EQ(h.result.total_pot, 2500.0);
  EXPECT_EQ(h.players, (std::vector<ImportedPlayer>{
                           {1, "Hero"}, {2, "Keltu :D"}, {3, "Jo calls Mom"}, {4, "Zed"}}));
  EXPECT_EQ(h.bounties.size(), 4u);  // the player sitting out keeps his
  // Pairing names with verbs shows that a name holding a verb, such as Jo calls Mom, is not split
  // at the verb.
  std::vector<std::pair<std::string, std::string>> preflop;
  for (const auto& action : h.actions_by_street[0].actions) {
    preflop.emplace_back(action.player_name, action.action);
  }
  EXPECT_EQ(
      preflop,
      (std::vector<std::pair<std::string, std::string>>{
          {"Zed", "fold"}, {"Hero", "raise"}, {"Keltu :D", "call"}, {"Jo calls Mom", "fold"}}));
  ASSERT_TRUE(h.showdown.has_value());
  EXPECT_EQ(h.showdown->shown_hole_cards[0].player_name, "Keltu :D");

  // A table name without the tournament's number keeps the hand id's figure.
  ImportedHand other = parse(with(kHandW3Tournament, "Hold'em Sunday(123703551)#07", "Sunday 07"));
  EXPECT_EQ(other.tournament_id, "2271234567");

  // Given the seats, Jo calls Mom raises 40 to 60 reads as a raise by the longer name, while Jo
  // calls 40 stays a call by Jo.
  std::vector<ImportedPlayer> seats{{1, "Jo"}, {2, "Jo calls Mom"}};
  EXPECT_EQ(parse_winamax_action_line("Jo calls Mom raises 40 to 60", seats),
            (ImportedAction{"Jo calls Mom", "raise", 40, 60, "Jo calls Mom raises 40 to 60"}));
  EXPECT_EQ(parse_winamax_action_line("Jo calls 40", seats),
            (ImportedAction{"Jo", "call", 40, std::nullopt, "Jo calls 40"}));
}

TEST(WinamaxHand, hands_of_other_games_are_refused) {
  struct Case {
    std::string header_game;  // replaces "Holdem no limit"
    std::string error;
  };
  // Any game other than Hold'em, short deck included, is refused with the header's game text
  // quoted; pot-limit and fixed-limit Hold'em still read.
  const std::vector<Case> cases = {
      {"Omaha pot limit", "Not a Hold'em hand: Omaha pot limit"},
      {"Omaha5 pot limit", "Not a Hold'em hand: Omaha5 pot limit"},
      {"Omaha Hi/Lo pot limit", "Not a Hold'em hand: Omaha Hi/Lo pot limit"},
      {"Holdem short deck no limit", "Not a Hold'em hand: Holdem short deck no limit"},
      {"7 Card Stud limit", "Not a Hold'em hand: 7 Card Stud limit"},
      {"Holdem pot limit", "(parsed)"},
      {"Holdem fixed limit", "(parsed)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(header_with("Holdem no limit", c.header_game)), c.error) << c.header_game;
  }
  // Tournament hands go through the same game check.
  EXPECT_EQ(error_of(with(kHandW3Tournament, "Holdem no limit", "Omaha pot limit")),
            "Not a Hold'em hand: Omaha pot limit");

  auto registry = build_parser_registry();
  std::string omaha = with(kHandW2, "Holdem no limit", "Omaha pot limit");
  // Inside a file the refused hand is set aside under its id, and the cash hand before it still
  // reads.
  auto parsed = parse_with_registered_parsers(registry, std::string(kHandW1) + "\n" + omaha);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  ASSERT_EQ(parsed->hands.size(), 1u);
  EXPECT_EQ(parsed->set_aside,
            (std::vector<SetAsideHand>{{"1234567-11-1700000100",
                                        "Winamax parser error: Not a Hold'em hand: Omaha pot limit",
                                        omaha}}));
}

// Some forums and editors leave white space at the end of every pasted line,
// the header's too: the hand reads as the client wrote it, but for the raw
// action and summary lines it keeps as they were pasted.
TEST(WinamaxText, white_space_at_the_end_of_every_line_reads_as_the_clean_hand) {
  // Inserts end before every newline and once more at the very end, so every line, the last
  // included, carries the padding.
  auto with_line_ends = [](std::string_view text, std::string_view end) {
    std::string out;
    for (char c : text) {
      if (c == '\n') out += end;
      out += c;
    }
    return out + std::string(end);
  };
  // Blanks the per-parse id and the raw text fields that keep the padding as pasted, then compares
  // the JSON form, so every other field must match exactly.
  auto read_values = [](ImportedHand hand) {
    hand.id.clear();
    hand.raw_text.clear();
    for (auto& street : hand.actions_by_street) {
      for (auto& action : street.actions) action.raw.clear();
    }
    if (hand.showdown) hand.showdown->summary_lines.clear();
    return write_imported_hand_json(hand);
  };
  const auto registry = build_parser_registry();
  for (std::string_view hand : {kHandW1, kHandW2, kHandW3Tournament}) {
    auto clean = parse_with_registered_parsers(registry, hand);
    ASSERT_TRUE(clean.ok()) << clean.error().message;
    // Plain spaces, a space and tab mix, and a no-break space are each tried with LF and with
    // CRLF.
    for (std::string_view end : {" ", " \t ", "\u00a0"}) {
      for (const bool crlf : {false, true}) {
        const std::string text = with_line_ends(hand, end);
        SCOPED_TRACE(text.substr(0, 80) + (crlf ? " (CRLF)" : ""));
        auto padded =
            parse_with_registered_parsers(registry, crlf ? testing::with_crlf(text) : text);
        ASSERT_TRUE(padded.ok()) << padded.error().message;
        ASSERT_EQ(padded->hands.size(), 1u);
        EXPECT_TRUE(padded->set_aside.empty());
        EXPECT_EQ(read_values(padded->hands[0]), read_values(clean->hands[0]));
      }
    }
  }
}

// A client that crashed mid-hand leaves the next hand's header in the middle
// of a line: the hand it cut is set aside, the next one reads whole.
TEST(WinamaxText, a_header_in_the_middle_of_a_line_starts_a_hand) {
  // No newline joins the two texts, so the second header starts in the middle of the first hand's
  // last line.
  auto parsed = parse_winamax_text(std::string(kHandW1) + std::string(kHandW2));
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  ASSERT_EQ(parsed->hands.size(), 1u);
  EXPECT_EQ(parsed->hands[0].hand_id, "1234567-11-1700000100");
  EXPECT_EQ(parsed->hands[0].raw_text, kHandW2);
  EXPECT_EQ(parsed->hands[0].board.size(), 5u);
  // The cut hand is set aside under its own id, with kCutShortHand as the error and its own text
  // kept whole.
  EXPECT_EQ(parsed->set_aside,
            (std::vector<SetAsideHand>{
                {"1234567-10-1700000000", std::string(kCutShortHand), std::string(kHandW1)}}));
}

}  // namespace
}  // namespace veltraxin::hand_history
