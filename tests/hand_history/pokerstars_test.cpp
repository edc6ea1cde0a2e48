/*
 * Exercises the PokerStars hand-history reader at three levels. parse_pokerstars_hand reads one
 * hand, parse_pokerstars_text splits a session into hands, and the parser registry detects the
 * room and dispatches. Most cases start from a support fixture hand and swap one fragment of it
 * with with(), so each case differs from a known good hand by one change. The tests pin the fields
 * read, the exact refusal messages, and how a session keeps its good hands while setting bad ones
 * aside.
 */
#include "hand_history/pokerstars.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hand_history/hand_walk.h"
#include "hand_history/parser_registry.h"
#include "json/timestamp.h"
#include "support/fixture_edit.h"
#include "support/pokerstars_hands.h"

namespace veltraxin::hand_history {
namespace {

using testing::kHandH1;
using testing::kHandH2;
using testing::kHandH3;
using testing::kHandH4AllInPosts;
using testing::kHandH5Names;
using testing::with;

// A refusal is recorded as a test failure, yet an empty hand is still returned, so the caller's
// checks fail visibly instead of dereferencing an error.
ImportedHand parse(std::string_view text) {
  auto hand = parse_pokerstars_hand(text);
  EXPECT_TRUE(hand.ok()) << (hand.ok() ? "" : hand.error().message);
  return hand.ok() ? *hand : ImportedHand{};
}

// "(parsed)" can never equal an expected message, so a hand that reads when it should not shows up
// in the failure output.
std::string error_of(std::string_view text) {
  auto hand = parse_pokerstars_hand(text);
  return hand.ok() ? "(parsed)" : hand.error().message;
}

std::string date_text(const ImportedHand& hand) {
  return json::format_rfc3339(hand.date);
}

TEST(PokerStarsHand, heads_up_cash_hand_reads_every_field) {
  ImportedHand h = parse(kHandH1);
  EXPECT_EQ(h.room, PokerRoom::PokerStars);
  EXPECT_EQ(h.hand_id, "100");
  EXPECT_EQ(h.hero_name, "Hero");
  EXPECT_EQ(h.game_type, ImportedGameType::Cash);
  EXPECT_EQ(h.tournament_id, std::nullopt);
  EXPECT_EQ(h.tournament_subformat, std::nullopt);
  EXPECT_EQ(h.stakes, "$0.01/$0.02 USD");
  EXPECT_EQ(h.blinds, (ImportedBlindLevel{0.01, 0.02, "USD"}));
  EXPECT_EQ(date_text(h), "2024-01-15T20:30:00Z");
  EXPECT_EQ(h.table_name, "Alpha");
  EXPECT_EQ(h.positions, (std::vector<ImportedPosition>{{"Hero", "BTN"}, {"Villain", "BB"}}));
  EXPECT_EQ(h.hero_cards, (std::vector<std::string>{"Ah", "Kd"}));
  EXPECT_EQ(h.board, (std::vector<std::string>{"2c", "7h", "Ts", "3d", "9s"}));
  // H1's actions fall into four street groups; their sizes pin how the lines are split between
  // groups.
  ASSERT_EQ(h.actions_by_street.size(), 4u);
  std::vector<std::size_t> sizes;
  for (const auto& group : h.actions_by_street) sizes.push_back(group.actions.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 3, 2, 2}));
  // An action keeps the amount added and the resulting total apart: raising 0.04 to 0.06 stores
  // 0.04 and 0.06, together with the line as written.
  EXPECT_EQ(h.actions_by_street[0].actions[0],
            (ImportedAction{"Hero", "raise", 0.04, 0.06, "Hero: raises $0.04 to $0.06"}));
  // The pot and rake are read, but the hero collected nothing in H1, so hero_net and collected
  // stay none rather than zero.
  EXPECT_EQ(h.result, (ImportedResult{std::nullopt, "USD", 0.24, 0.0, std::nullopt}));
  EXPECT_TRUE(h.parse_warnings.empty());
  EXPECT_EQ(h.parser_version, "pokerstars-txt/v8");
  EXPECT_EQ(h.import_status, HandImportStatus::Parsed);
  EXPECT_EQ(h.source, HandHistorySource::Imported);
  // raw_text is the exact input, and the 36-character id has the length of hyphenated UUID text.
  EXPECT_EQ(h.raw_text, kHandH1);
  EXPECT_EQ(h.id.size(), 36u);
}

TEST(PokerStarsHand, hero_net_is_winnings_less_everything_put_in) {
  ImportedHand h2 = parse(kHandH2);
  // Worked numbers: in H2 the hero collects 0.24 and nets 0.12, so 0.12 was put in. In H3 the hero
  // collects 120 and nets 70, so 50 was put in.
  EXPECT_EQ(h2.result.collected, 0.24);
  EXPECT_EQ(h2.result.hero_net, 0.12);

  ImportedHand h3 = parse(kHandH3);
  EXPECT_EQ(h3.result.total_pot, 120.0);
  EXPECT_EQ(h3.result.rake, 0.0);
  EXPECT_EQ(h3.result.collected, 120.0);
  EXPECT_EQ(h3.result.hero_net, 70.0);
  ASSERT_TRUE(h3.showdown.has_value());
  // Three players show their hole cards in H3, and each becomes an entry.
  EXPECT_EQ(h3.showdown->shown_hole_cards.size(), 3u);
}

// Real headers: one-digit hours, and local time first with ET in brackets.
TEST(PokerStarsHand, header_dates_read_the_et_clock) {
  struct Case {
    std::string_view header_date;
    std::string_view expected;
  };
  // The ET clock is written as Z without conversion: 20:30:00 ET becomes 20:30:00Z. When a local
  // time comes first, the bracketed ET time wins, so 21:30 CET [15:30 ET] gives 15:30:00Z.
  // One-digit hours gain a leading zero, and UTC or no zone reads the same clock.
  const Case cases[] = {
      {"2024/01/15 20:30:00 ET", "2024-01-15T20:30:00Z"},
      {"2008/11/10 3:58:52 ET", "2008-11-10T03:58:52Z"},
      {"2014/07/20 9:26:31 ET", "2014-07-20T09:26:31Z"},
      {"2024/01/15 21:30:00 CET [2024/01/15 15:30:00 ET]", "2024-01-15T15:30:00Z"},
      {"2024/01/15 20:30:00 UTC", "2024-01-15T20:30:00Z"},
      {"2024/01/15 20:30:00", "2024-01-15T20:30:00Z"},
  };
  for (const auto& c : cases) {
    std::string text = with(kHandH1, "2024/01/15 20:30:00 ET", c.header_date);
    EXPECT_EQ(date_text(parse(text)), c.expected) << c.header_date;
  }
}

TEST(PokerStarsHand, header_faults_have_their_own_messages) {
  struct Case {
    std::string_view from;
    std::string_view to;
    std::string_view error;
  };
  // After the date only an ET bracket is allowed: a trailing word or a bracket in another zone is
  // trailing input. Impossible months and days are out of range. Header text with no date at all,
  // no hand id, or stakes without brackets each has its own message.
  const Case cases[] = {
      {"2024/01/15 20:30:00 ET", "2024/01/15 20:30:00 ET extra",
       "Invalid PokerStars date: trailing input"},
      {"2024/01/15 20:30:00 ET", "2024/01/15 21:30:00 CET [2024/01/15 15:30:00 PT]",
       "Invalid PokerStars date: trailing input"},
      {"2024/01/15 20:30:00 ET", "2024/13/15 20:30:00 ET",
       "Invalid PokerStars date: input is out of range"},
      {"2024/01/15 20:30:00 ET", "2024/02/30 20:30:00 ET",
       "Invalid PokerStars date: input is out of range"},
      {"2024/01/15 20:30:00 ET", "yesterday", "Missing date in PokerStars header"},
      {"PokerStars Hand #100:", "PokerStars Game #100:",
       "PokerStars hand must start with 'PokerStars Hand #'"},
      {"PokerStars Hand #100: Hold'em No Limit ($0.01/$0.02 USD) - 2024/01/15 20:30:00 ET",
       "PokerStars Hand #100", "Missing PokerStars hand id"},
      {"($0.01/$0.02 USD)", "$0.01/$0.02 USD", "Missing stakes in PokerStars header"},
      {"($0.01/$0.02 USD)", "($0.01 USD)", "Could not parse blinds from stakes '$0.01 USD'"},
      {"($0.01/$0.02 USD)", "($0.01/$x USD)", "Invalid money amount 'x': invalid float literal"},
      {"Dealt to Hero [Ah Kd]", "Hero sits out", "Missing 'Dealt to' line for hero cards"},
      {"Seat 1: Hero ($2.00 in chips)", "Seat 1: Hero $2.00 in chips",
       "Invalid stack amount in seat line: Seat 1: Hero $2.00 in chips"},
      {"Seat 1: Hero ($2.00 in chips)", "Seat 1: Hero ($nan in chips)",
       "Invalid money amount 'nan': invalid float literal"},
      {"Total pot $0.24", "Total pot $inf", "Invalid money amount '$inf': invalid float literal"},
      {"Villain collected $0.24 from pot", "Hero collected $NaN from pot",
       "Invalid money amount '$NaN': invalid float literal"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(with(kHandH1, c.from, c.to)), c.error) << c.to;
  }
  // Empty text, a hand with no seat lines, and a blank id each fail with their own message. The
  // blank id passes the header read, unlike a header with no colon at all, and fails a later
  // required-field check.
  EXPECT_EQ(error_of(""), "PokerStars hand is empty");
  EXPECT_EQ(error_of("PokerStars Hand #5: Hold'em No Limit ($1/$2 USD) - 2024/01/15 20:30:00 ET\n"
                     "Dealt to Hero [Ah Kd]"),
            "PokerStars hand has no seat declarations");
  EXPECT_EQ(error_of("PokerStars Hand # : Hold'em No Limit ($1/$2 USD) - 2024/01/15 20:30:00 ET\n"
                     "Seat 1: Hero ($2.00 in chips)\nDealt to Hero [Ah Kd]"),
            "handId is required");
}

TEST(PokerStarsHand, zoom_euro_and_pound_tables_read) {
  // The Zoom prefix is accepted in the header, and the id is read the same way.
  std::string zoom = with(kHandH1, "PokerStars Hand #100:", "PokerStars Zoom Hand #100:");
  EXPECT_EQ(parse(zoom).hand_id, "100");

  std::string euro = with(kHandH1, "($0.01/$0.02 USD)", "(\u20ac1/\u20ac2 EUR)");
  euro = with(euro, "Seat 1: Hero ($2.00 in chips)", "Seat 1: Hero (\u20ac4.01 in chips)");
  euro = with(euro, "Villain: calls $0.04", "Villain: calls \u20ac0.02");
  // The pot uses a thousands comma and a pound sign in a euro hand. 1,000.50 reads as 1000.5, so
  // the symbol on an amount need not match the stakes' currency.
  euro = with(euro, "Total pot $0.24 | Rake $0", "Total pot \u00a31,000.50 | Rake \u00a30.5");
  ImportedHand e = parse(euro);
  EXPECT_EQ(e.blinds, (ImportedBlindLevel{1.0, 2.0, "EUR"}));
  EXPECT_EQ(e.stacks[0].amount, 4.01);
  EXPECT_EQ(e.actions_by_street[0].actions[1].amount, 0.02);
  EXPECT_EQ(e.result.total_pot, 1000.5);
  EXPECT_EQ(e.result.rake, 0.5);
}

// An action or a post is never kept without its amount: the hand is refused,
// naming the line.
TEST(PokerStarsHand, an_amount_that_does_not_read_refuses_the_hand) {
  struct Case {
    std::string_view line;
    std::string_view written;
  };
  // Each case spoils one amount: a non-finite word, extra words after the amount, a trailing "!",
  // or text that is not a number. Any of them refuses the whole hand rather than keeping the
  // action without its amount.
  const Case cases[] = {
      {"Villain: calls $0.04", "Villain: calls $inf"},
      {"Villain: calls $0.04", "Villain: calls $0.04 then $0.02"},
      {"Hero: raises $0.04 to $0.06", "Hero: raises $0.04 to $0.06!"},
      {"Hero: posts small blind $0.01", "Hero: posts the ante $nan\nHero: posts small blind $0.01"},
      {"Hero: posts small blind $0.01", "Hero: posts small blind $x"},
  };
  for (const Case& c : cases) {
    // The ante case inserts its own line before the original post, so only the first line of the
    // replacement is the line named in the error.
    const std::string_view bad = c.written.substr(0, c.written.find('\n'));
    EXPECT_EQ(error_of(with(kHandH1, c.line, c.written)),
              "Invalid amount in line: " + std::string(bad));
  }
}

// "Seat 2: Roni (in chips) folded before Flop" is Roni's summary line, not a
// seat: a name in brackets keeps the hand whole, as a plain name does.
TEST(PokerStarsText, a_name_in_brackets_keeps_the_hand_whole) {
  // Sam sits in seat 3 and folds; his summary line comes before the others'.
  std::string plain = with(kHandH1, "Board [2c 7h Ts 3d 9s]",
                           "Board [2c 7h Ts 3d 9s]\nSeat 3: Sam folded before Flop (didn't bet)");
  // Adds a third player with a seat line, a fold and a summary line, so the name appears in each
  // kind of line the reader handles.
  plain = with(plain, "Seat 2: Villain ($2.00 in chips)",
               "Seat 2: Villain ($2.00 in chips)\nSeat 3: Sam ($2.00 in chips)");
  plain = with(plain, "Dealt to Hero [Ah Kd]", "Dealt to Hero [Ah Kd]\nSam: folds");
  // Replaces every occurrence of the plain name; the next search starts past the inserted name, so
  // a name that contains the plain name is not rescanned.
  auto with_name = [](std::string text, std::string_view name) {
    for (std::size_t at = text.find("Sam"); at != std::string::npos;
         at = text.find("Sam", at + name.size())) {
      text.replace(at, 3, name);
    }
    return text;
  };
  auto plain_read = parse_pokerstars_text(plain);
  ASSERT_TRUE(plain_read.ok()) << plain_read.error().message;
  ImportedHand expected = plain_read->hands[0];
  // The id differs on each parse and raw_text contains the name, so both are cleared before the
  // JSON forms are compared.
  expected.id.clear();
  expected.raw_text.clear();
  const std::string expected_json = write_imported_hand_json(expected);
  for (std::string_view name : {"Roni (in chips)", "Roni (LBK)", "MerVit ($5 in chips)"}) {
    const std::string bracketed = with_name(plain, name);
    SCOPED_TRACE(bracketed);
    auto read = parse_pokerstars_text(bracketed);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_TRUE(read->set_aside.empty());
    ASSERT_EQ(read->hands.size(), 1u);
    EXPECT_EQ(read->hands[0].raw_text, bracketed);
    ImportedHand got = read->hands[0];
    got.id.clear();
    got.raw_text.clear();
    // The expected JSON gets the same name swap, so the bracketed name must read exactly as the
    // plain one did, in every field.
    EXPECT_EQ(write_imported_hand_json(got), with_name(expected_json, name));
  }
}

// A seat-list line is exactly "Seat N: name (amount in chips[, bounty])" with
// perhaps a note the client writes after it.
TEST(PokerStarsLines, a_seat_list_line_has_the_exact_form) {
  // Accepted: an optional comma bounty, a bracketed part inside the name, and client notes such as
  // "is sitting out" or "out of hand (...)". Refused: summary lines that fold or collect, a comma
  // part that is not a bounty, a figure that is not a number, an empty name, and a seat that is
  // not a number.
  const std::pair<std::string_view, bool> cases[] = {
      {"Seat 3: Bob ($2 in chips)", true},
      {"Seat 3: Bob (1,500 in chips, $2.50 bounty)", true},
      {"Seat 3: Bob ($2 in chips) is sitting out", true},
      {"Seat 3: Bob (1500 in chips) out of hand (moved from another table into small blind)", true},
      {"Seat 3: Roni (LBK) ($2 in chips)", true},
      {"Seat 3: Roni (in chips) ($2 in chips)", true},
      {"Seat 2: Roni (in chips) folded before Flop (didn't bet)", false},
      {"Seat 2: MerVit (Added Parens) (big blind) collected ($0.24)", false},
      {"Seat 2: Bob ($2 in chips) folded before Flop", false},
      {"Seat 2: Bob ($2 in chips, gone)", false},
      {"Seat 2: Bob (two in chips)", false},
      {"Seat 1: Hero (button) collected ($0.24)", false},
      {"Seat 1: ($2 in chips)", false},
      {"Seat x: Bob ($2 in chips)", false},
  };
  for (const auto& [line, seat] : cases) {
    EXPECT_EQ(is_pokerstars_seat_list_line(line), seat) << line;
  }
}

TEST(PokerStarsHand, tournament_hands_classify_and_read_bounties) {
  // Tournament chips carry no currency sign, and the body has no board, so the hand stays preflop
  // only.
  const std::string header =
      "PokerStars Hand #7: Tournament #123456, $10+$1 USD Hold'em No Limit - Level I (10/20) - "
      "2024/01/15 20:30:00 ET\n";
  const std::string body =
      "Table '123456 1' 9-max Seat #2 is the button\n"
      "Seat 1: Hero (1500 in chips)\n"
      "Seat 2: Villain (1500 in chips)\n"
      "Hero: posts the ante 5\n"
      "Dealt to Hero [Ah Kd]\n"
      "Hero: folds\n"
      "*** SUMMARY ***\n"
      "Total pot 3000 | Rake 0\n";
  ImportedHand mtt = parse(header + body);
  EXPECT_EQ(mtt.game_type, ImportedGameType::Tournament);
  EXPECT_EQ(mtt.tournament_id, "123456");
  EXPECT_EQ(mtt.tournament_subformat, TournamentSubFormat::MttRegular);
  // Blinds come from the level's figures; chips leave the currency none, both in the blinds and in
  // the result.
  EXPECT_EQ(mtt.blinds, (ImportedBlindLevel{10.0, 20.0, std::nullopt}));  // chips
  EXPECT_EQ(mtt.result.currency, std::nullopt);
  EXPECT_EQ(mtt.antes, (std::vector<ImportedAnte>{{"Hero", 5.0}}));
  EXPECT_EQ(mtt.result.total_pot, 3000.0);
  EXPECT_EQ(mtt.result.rake, 0.0);
  // An empty board is a warning, not a refusal; the hand is still parsed.
  EXPECT_EQ(mtt.parse_warnings,
            (std::vector<std::string>{"Board was empty; this may be a preflop-only hand"}));

  // A bounty on any seat line turns the subformat into Pko, while the stack still reads as 1500.
  std::string pko = header + with(body, "Seat 1: Hero (1500 in chips)",
                                  "Seat 1: Hero (1500 in chips, $2.50 bounty)");
  ImportedHand p = parse(pko);
  EXPECT_EQ(p.tournament_subformat, TournamentSubFormat::Pko);
  EXPECT_EQ(p.bounties, (std::vector<ImportedBounty>{{"Hero", 2.5}}));
  EXPECT_EQ(p.stacks[0].amount, 1500.0);

  // "Satellite 10 Seats" gives the Satellite subformat and a seat count of 10, with the second
  // satellite value left none.
  std::string satellite = with(header, "$10+$1 USD", "Satellite 10 Seats $10+$1 USD") + body;
  ImportedHand s = parse(satellite);
  EXPECT_EQ(s.tournament_subformat, TournamentSubFormat::Satellite);
  EXPECT_EQ(s.satellite_meta, (SatelliteMeta{10, std::nullopt}));

  // A tournament number containing a letter is not read as a tournament, so the hand falls back to
  // Cash.
  std::string lettered = with(header, "#123456,", "#12a456,") + body;
  EXPECT_EQ(parse(lettered).game_type, ImportedGameType::Cash);
}

TEST(PokerStarsActionLine, reads_the_four_betting_verbs) {
  struct Case {
    std::string_view line;
    std::optional<ImportedAction> expected;
  };
  // Builds the expected action: the player is the text before the first ": ", and the line is kept
  // whole.
  auto act = [](std::string_view line, const char* verb, std::optional<double> amount,
                std::optional<double> total) {
    std::string_view name = line.substr(0, line.find(": "));
    return std::optional<ImportedAction>(
        ImportedAction{std::string(name), verb, amount, total, std::string(line)});
  };
  // A fold that shows cards, blind posts and returned uncalled bets are not betting actions and
  // give none. "and is all-in" is ignored, and a raise with no "to" figure leaves the total none.
  const Case cases[] = {
      {"Hero: folds", act("Hero: folds", "fold", {}, {})},
      {"Hero: folds [Ah Kd]", std::nullopt},
      {"Hero: checks", act("Hero: checks", "check", {}, {})},
      {"Hero: calls $1,000.50", act("Hero: calls $1,000.50", "call", 1000.5, {})},
      {"Hero: bets $0.10 and is all-in", act("Hero: bets $0.10 and is all-in", "bet", 0.1, {})},
      {"Hero: raises $0.04 to $0.06 and is all-in",
       act("Hero: raises $0.04 to $0.06 and is all-in", "raise", 0.04, 0.06)},
      {"Hero: raises $0.04", act("Hero: raises $0.04", "raise", 0.04, {})},
      {"Hero: posts small blind $0.01", std::nullopt},
      {"Uncalled bet ($0.10) returned to Hero", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_pokerstars_action_line(c.line), c.expected) << c.line;
  }
}

TEST(PokerStarsText, blocks_split_at_markers_and_keep_trailing_blank_lines) {
  // Blank lines before the first hand are dropped. Three line feeds separate the two hands, and
  // hand 100's raw text keeps two of them.
  std::string text = "\n\n" + std::string(kHandH1) + "\n\n\n" + std::string(kHandH2);
  auto parsed = parse_pokerstars_text(text);
  ASSERT_TRUE(parsed.ok());
  ASSERT_EQ(parsed->hands.size(), 2u);
  EXPECT_EQ(parsed->hands[0].raw_text, std::string(kHandH1) + "\n\n");
  EXPECT_EQ(parsed->hands[1].hand_id, "101");
}

TEST(ParserRegistry, refusals_name_the_room_or_the_supported_rooms) {
  ParserRegistry registry = build_parser_registry();
  auto error_for = [&](std::string_view text) {
    auto parsed = parse_with_registered_parsers(registry, text);
    return parsed.ok() ? std::string("(parsed)") : parsed.error().message;
  };
  // Text with no recognizable header names the supported rooms, while text detected as PokerStars
  // that the parser still refuses gets a message about the pasted text instead.
  EXPECT_EQ(error_for(""),
            "No registered parser recognized this hand history. Supported rooms today: "
            "PokerStars, Winamax.");
  EXPECT_EQ(error_for("POKERSTARS HAND #1: x"),
            "Detected a PokerStars hand history, but no parser accepted the text. Check that the "
            "full hand text was pasted and that local hand-history saving is enabled.");
  EXPECT_EQ(error_for("PokerStars Game #1: x"),
            "No registered parser recognized this hand history. Supported rooms today: "
            "PokerStars, Winamax.");
  // With no hand that reads, the text fails with its first hand's error.
  std::string broken = with(kHandH2, "Seat 1: Hero ($2.00", "Seat 1: Hero ($x");
  // Both hands fail, and the message is the first hand's ("x", not "y"), with the registry's
  // prefix added.
  EXPECT_EQ(error_for(testing::session_text(
                {broken, with(kHandH1, "Seat 1: Hero ($2.00", "Seat 1: Hero ($y")})),
            "PokerStars parser error: Invalid money amount 'x': invalid float literal");
  // The title line forms a block of its own ahead of the hand, so its header error is the first
  // one reported.
  EXPECT_EQ(error_for("Title\n" + std::string(broken)),
            "PokerStars parser error: PokerStars hand must start with 'PokerStars Hand #'");
}

// A session file's hand the hero sat out is set aside, the others stored.
TEST(ParserRegistry, hands_the_hero_sat_out_are_set_aside) {
  ParserRegistry registry = build_parser_registry();
  // Removing the hero's cards line marks the hand as one the hero sat out.
  std::string sat_out = with(kHandH2, "Dealt to Hero [Ah Kd]\n", "");
  auto parsed = parse_with_registered_parsers(registry, testing::session_text({kHandH1, sat_out}));
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  ASSERT_EQ(parsed->hands.size(), 1u);
  EXPECT_EQ(parsed->hands[0].hand_id, "100");
  ASSERT_EQ(parsed->set_aside.size(), 1u);
  EXPECT_EQ(parsed->set_aside[0].hand_id, "101");
  EXPECT_EQ(parsed->set_aside[0].error,
            "PokerStars parser error: Missing 'Dealt to' line for hero cards");
  // The session's last blank line stays with the last hand.
  EXPECT_EQ(parsed->set_aside[0].raw_text, sat_out + "\n");

  // On its own the same hand fails the whole parse, because no hand is left to keep.
  auto alone = parse_with_registered_parsers(registry, sat_out);
  ASSERT_FALSE(alone.ok());
  EXPECT_EQ(alone.error().message,
            "PokerStars parser error: Missing 'Dealt to' line for hero cards");
}

TEST(ParserRegistry, zoom_hands_go_to_the_pokerstars_parser) {
  std::string zoom = with(kHandH1, "PokerStars Hand #100:", "PokerStars Zoom Hand #100:");
  std::string text = testing::session_text({zoom, kHandH2});
  auto parsed = parse_with_registered_parsers(build_parser_registry(), text);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  ASSERT_EQ(parsed->hands.size(), 2u);
  EXPECT_EQ(parsed->hands[0].hand_id, "100");
  EXPECT_EQ(parsed->hands[1].hand_id, "101");
}

// Detection ignores ASCII case and accepts Zoom. A Winamax line needs a HandId marker, or no room
// is detected.
TEST(ParserRegistry, room_detection_ignores_ascii_case) {
  EXPECT_EQ(detect_room_from_text("pokerstars HAND #3"), PokerRoom::PokerStars);
  EXPECT_EQ(detect_room_from_text("PokerStars Zoom Hand #3"), PokerRoom::PokerStars);
  EXPECT_EQ(detect_room_from_text("Winamax Poker - x HandId: #1"), PokerRoom::Winamax);
  EXPECT_EQ(detect_room_from_text("Winamax Poker - x"), std::nullopt);
}

TEST(PokerStarsHand, names_are_read_whole) {
  // The fixture's names hold spaces and colons, and its table name holds an apostrophe; each must
  // be read whole, not cut at the first separator.
  ImportedHand h = parse(kHandH5Names);
  EXPECT_EQ(h.table_name, "Hold'em Club");
  EXPECT_EQ(h.players, (std::vector<ImportedPlayer>{{1, "Hero"}, {2, "Keltu :D"}, {3, "a: b"}}));
  EXPECT_EQ(h.stacks[2], (ImportedStack{"a: b", 1.0}));
  std::vector<std::string> actors;
  for (const auto& group : h.actions_by_street) {
    for (const auto& action : group.actions) actors.push_back(action.player_name);
  }
  EXPECT_EQ(actors, (std::vector<std::string>{"Hero", "Keltu :D", "Keltu :D", "Hero"}));
  ASSERT_TRUE(h.showdown.has_value());
  EXPECT_EQ(h.showdown->shown_hole_cards[1].player_name, "Keltu :D");

  // Given the seats, the player is matched against the seated names, so "a: b" wins over "a".
  // Without seats, "a: b: folds" is not read as an action at all.
  std::vector<ImportedPlayer> seats{{1, "a"}, {2, "a: b"}};
  EXPECT_EQ(parse_pokerstars_action_line("a: b: folds", seats)->player_name, "a: b");
  EXPECT_EQ(parse_pokerstars_action_line("a: folds", seats)->player_name, "a");
  EXPECT_EQ(parse_pokerstars_action_line("a: b: folds"), std::nullopt);  // no seats known
}

TEST(PokerStarsHand, currency_is_a_code_or_absent) {
  struct Case {
    std::string_view stakes;
    ImportedBlindLevel blinds;
  };
  // The currency is the written code, or else it follows the symbol: $ gives USD, the euro sign
  // EUR and the pound sign GBP. Plain figures mean play money with no currency.
  const Case cases[] = {
      {"($0.01/$0.02 USD)", {0.01, 0.02, "USD"}},
      {"($0.01/$0.02)", {0.01, 0.02, "USD"}},
      {"(\u20ac0.01/\u20ac0.02 EUR)", {0.01, 0.02, "EUR"}},
      {"(\u20ac0.01/\u20ac0.02)", {0.01, 0.02, "EUR"}},
      {"(\u00a30.01/\u00a30.02)", {0.01, 0.02, "GBP"}},
      {"(10/20)", {10, 20, std::nullopt}},  // play money
  };
  for (const auto& c : cases) {
    ImportedHand h = parse(with(kHandH1, "($0.01/$0.02 USD)", c.stakes));
    EXPECT_EQ(h.blinds, c.blinds) << c.stakes;
    EXPECT_EQ(h.result.currency, c.blinds.currency) << c.stakes;
  }
}

TEST(PokerStarsHand, hands_of_other_games_are_refused) {
  struct Case {
    std::string_view game;  // replaces "Hold'em No Limit ($0.01/$0.02 USD)"
    std::string error;
  };
  // The refusal names the game text without its stakes; a mixed game such as HORSE names the game
  // played in the hand. Limit and Pot Limit Hold'em read, while the 6+ variant is refused.
  const Case cases[] = {
      {"Omaha Pot Limit ($0.01/$0.02 USD)", "Not a Hold'em hand: Omaha Pot Limit"},
      {"Omaha Hi/Lo Pot Limit ($0.01/$0.02 USD)", "Not a Hold'em hand: Omaha Hi/Lo Pot Limit"},
      {"5 Card Omaha Pot Limit ($0.01/$0.02)", "Not a Hold'em hand: 5 Card Omaha Pot Limit"},
      {"7 Card Stud Limit ($0.01/$0.02 USD)", "Not a Hold'em hand: 7 Card Stud Limit"},
      {"Razz Limit ($0.01/$0.02 USD)", "Not a Hold'em hand: Razz Limit"},
      {"Triple Draw 2-7 Lowball Limit ($0.01/$0.02 USD)",
       "Not a Hold'em hand: Triple Draw 2-7 Lowball Limit"},
      {"6+ Hold'em No Limit ($0.01/$0.02 USD)", "Not a Hold'em hand: 6+ Hold'em No Limit"},
      {"HORSE (Razz Limit, $0.01/$0.02 USD)", "Not a Hold'em hand: Razz Limit"},
      {"Hold'em Limit ($0.01/$0.02 USD)", "(parsed)"},
      {"Hold'em Pot Limit ($0.01/$0.02 USD)", "(parsed)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(with(kHandH1, "Hold'em No Limit ($0.01/$0.02 USD)", c.game)), c.error)
        << c.game;
  }
  // Tournament headers are checked the same way, whether the game follows a buy-in or the word
  // Freeroll.
  const std::string tournament =
      "PokerStars Hand #7: Tournament #123456, $10+$1 USD Omaha Pot Limit - Level I (10/20) - "
      "2024/01/15 20:30:00 ET\nSeat 1: Hero (1500 in chips)\nDealt to Hero [Ah Kd Qc Js]";
  EXPECT_EQ(error_of(tournament), "Not a Hold'em hand: Omaha Pot Limit");
  EXPECT_EQ(error_of(with(tournament, "$10+$1 USD Omaha", "Freeroll 5 Card Omaha")),
            "Not a Hold'em hand: 5 Card Omaha Pot Limit");
}

TEST(PokerStarsHand, all_in_antes_and_sitting_out_bounties_are_kept) {
  ImportedHand h = parse(kHandH4AllInPosts);
  // An ante posted all-in keeps its smaller amount (20), and bounties are kept even for seats that
  // are sitting out.
  EXPECT_EQ(h.antes,
            (std::vector<ImportedAnte>{{"Hero", 25}, {"Shorty", 25}, {"Tiny", 20}, {"Bigs", 25}}));
  EXPECT_EQ(h.bounties, (std::vector<ImportedBounty>{{"Shorty", 5}, {"Bigs", 5}}));
  EXPECT_EQ(h.tournament_subformat, TournamentSubFormat::Pko);
  EXPECT_EQ(parse_seat_bounty("Seat 2: V (1500 in chips, $2.50 bounty) is sitting out"), 2.5);
  EXPECT_EQ(parse_seat_bounty("Seat 2: V (1500 in chips) is sitting out"), std::nullopt);
}

TEST(PokerStarsMoney, thousands_suffixes_read) {
  struct Case {
    std::string_view text;
    std::optional<double> amount;
  };
  // Only a lowercase k (thousand) and an uppercase M (million) are read, so 15.52k gives 15520. A
  // bare suffix, an exponent, K and m are refused.
  const Case cases[] = {
      {"15.52k", 15520.0}, {"$1.5k", 1500.0},      {"2M", 2000000.0},      {"0.25M", 250000.0},
      {"k", std::nullopt}, {"1e3k", std::nullopt}, {"1.5K", std::nullopt}, {"5m", std::nullopt},
  };
  for (const auto& c : cases) {
    auto amount = parse_pokerstars_money(c.text);
    EXPECT_EQ(amount.ok() ? std::optional<double>(*amount) : std::nullopt, c.amount) << c.text;
  }
  ImportedHand h = parse(with(kHandH1, "Total pot $0.24 | Rake $0", "Total pot 15.52k | Rake 0"));
  EXPECT_EQ(h.result.total_pot, 15520.0);
}

TEST(PokerStarsText, a_bad_hand_is_set_aside_and_the_good_ones_kept) {
  std::string omaha = with(kHandH2, "Hold'em No Limit", "Omaha Pot Limit");
  // The Omaha hand in the middle is set aside with its id, its prefixed error and its raw text
  // plus the session's line feed. The hands around it are kept.
  auto parsed = parse_with_registered_parsers(build_parser_registry(),
                                              testing::session_text({kHandH1, omaha, kHandH3}));
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  ASSERT_EQ(parsed->hands.size(), 2u);
  EXPECT_EQ(parsed->hands[0].hand_id, "100");
  EXPECT_EQ(parsed->hands[1].hand_id, "102");
  ASSERT_EQ(parsed->set_aside.size(), 1u);
  EXPECT_EQ(parsed->set_aside[0],
            (SetAsideHand{"101", "PokerStars parser error: Not a Hold'em hand: Omaha Pot Limit",
                          omaha + "\n"}));

  // Text before the first hand is set aside too; the hands still read.
  auto titled = parse_pokerstars_text("My session\n" + std::string(kHandH1));
  // Called without the registry, the title block's error has no "PokerStars parser error" prefix,
  // and it has no hand id.
  ASSERT_TRUE(titled.ok()) << titled.error().message;
  ASSERT_EQ(titled->hands.size(), 1u);
  ASSERT_EQ(titled->set_aside.size(), 1u);
  EXPECT_EQ(titled->set_aside[0], (SetAsideHand{std::nullopt,
                                                "PokerStars hand must start with 'PokerStars "
                                                "Hand #'",
                                                "My session"}));
}

// A client that crashed mid-hand leaves the next hand's header in the middle
// of a line: the hand it cut is set aside, the next one reads whole.
TEST(PokerStarsText, a_header_in_the_middle_of_a_line_starts_a_hand) {
  std::string_view h1 = kHandH1;
  struct Case {
    std::string_view cut;  // what of hand #100 was written
    std::string error;
  };
  // Case one is all of hand 100 without its final line feed. In case two, "Hero: bets" is 10
  // characters and +12 keeps " $", so the cut line reads "Hero: bets $".
  const Case cases[] = {
      {h1, std::string(kCutShortHand)},  // all but the line feed
      // In the middle of the flop, where the bet's amount was cut.
      {h1.substr(0, h1.find("Hero: bets") + 12), "Invalid amount in line: Hero: bets $"},
  };
  for (const auto& c : cases) {
    // Hand 101 follows the cut text with no line break, so its header starts in the middle of a
    // line.
    std::string text = std::string(c.cut) + std::string(kHandH2) + "\n";
    auto parsed = parse_pokerstars_text(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    ASSERT_EQ(parsed->hands.size(), 1u);
    EXPECT_EQ(parsed->hands[0].hand_id, "101");
    // The kept hand's raw text starts at its header, not at the start of the line it shares with
    // the cut hand.
    EXPECT_EQ(parsed->hands[0].raw_text, kHandH2);
    EXPECT_EQ(parsed->hands[0].stacks.size(), 2u);
    ASSERT_EQ(parsed->set_aside.size(), 1u);
    EXPECT_EQ(parsed->set_aside[0], (SetAsideHand{"100", c.error, std::string(c.cut)}));
  }
  // A header after blank space at the start of a line cuts nothing short.
  auto indented = parse_pokerstars_text(std::string(kHandH1) + "\n  " + std::string(kHandH2));
  ASSERT_TRUE(indented.ok()) << indented.error().message;
  EXPECT_EQ(indented->hands.size(), 2u);
  EXPECT_TRUE(indented->set_aside.empty());
}

}  // namespace
}  // namespace veltraxin::hand_history
