#include "hand_history/hand_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "hand_history/hand_text.h"
#include "hand_history/parser_registry.h"
#include "hand_history/pokerstars.h"
#include "support/fixture_edit.h"
#include "support/pokerstars_hands.h"
#include "support/winamax_hands.h"

namespace veltraxin::hand_history {
namespace {

// Everything a hand holds but its id and raw text.
std::string hand_values(ImportedHand hand) {
  hand.id.clear();
  hand.raw_text.clear();
  return write_imported_hand_json(hand);
}

TEST(FinishedHands, a_hand_is_finished_once_a_blank_line_follows_it) {
  struct Case {
    std::string_view text, finished;
  };
  const Case cases[] = {
      {"", ""},
      {"hand a\n\nhand b\n\n", "hand a\n\nhand b\n\n"},
      {"hand a\r\n\r\nhand b\r\n\r\n  \t", "hand a\r\n\r\nhand b\r\n\r\n  \t"},
      {"hand a\n\nhand b\nstill writ", "hand a\n\n"},
      {"hand a\n\nhand b\n", "hand a\n\n"},
      {"hand a\n \nhand b", "hand a\n \n"},
      {"hand a\n", ""},
      {"\n\nhand a", "\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(finished_hands_text(c.text), c.finished) << c.text;
}

TEST(FinishedHands, a_quiet_file_gives_its_last_hand_only_once_it_reached_its_summary) {
  struct Case {
    std::string_view text, settled;
  };
  const Case cases[] = {
      {"hand a\n\nhand b\n*** FLOP *** [2c 7h Ts]\n", "hand a\n\n"},
      {"hand a\n\nhand b\n*** SUMMARY ***\nTotal pot $1",
       "hand a\n\nhand b\n*** SUMMARY ***\nTotal pot $1"},
      {"hand b\r\n  *** SUMMARY ***\r\nSeat 1", "hand b\r\n  *** SUMMARY ***\r\nSeat 1"},
      {"hand b\nsays *** SUMMARY *** in a note", ""},
      {"hand a\n\n", "hand a\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(settled_hands_text(c.text), c.settled) << c.text;
}

// A finished hand ends at the blank line after its summary: any text after
// it that no header starts is cut as a block of its own and set aside, and the hand reads as it
// does alone, its raw text ending in the blank line as between two hands.
TEST(HandBlocks, a_hand_reads_only_its_own_lines_whatever_follows_its_blank_line) {
  using testing::kHandH1;
  using testing::kHandW1;
  const std::string winamax_hands =
      testing::session_text({testing::kHandW3Tournament, testing::kHandW2});
  struct Case {
    std::string_view hand;
    std::string after;               // written after the hand and a blank line
    std::vector<std::string> aside;  // the blocks set aside, as cut
    std::size_t hands = 1;
  };
  const Case cases[] = {
      {kHandH1, "This file was exported by a tracker", {"This file was exported by a tracker"}},
      {kHandW1, "This file was exported by a tracker", {"This file was exported by a tracker"}},
      {kHandH1,
       "Total pot $999 | Rake $0\nBoard [Ah Ad Ac Kh Kd]",
       {"Total pot $999 | Rake $0\nBoard [Ah Ad Ac Kh Kd]"}},
      {kHandW1,
       "*** SUMMARY ***\nTotal pot 999\u20ac | No rake\nBoard: [Ah Ad Ac Kh Kd]",
       {"*** SUMMARY ***\nTotal pot 999\u20ac | No rake\nBoard: [Ah Ad Ac Kh Kd]"}},
      {kHandH1,
       "Seat 9: Intruder (button) showed [Ah Ad] and won ($500)",
       {"Seat 9: Intruder (button) showed [Ah Ad] and won ($500)"}},
      {kHandW1,
       "Seat 9: Intruder (button) showed [Ah Ad] and won 500\u20ac",
       {"Seat 9: Intruder (button) showed [Ah Ad] and won 500\u20ac"}},
      // The other room's hands: one block each, none of them read.
      {kHandH1,
       winamax_hands,
       {std::string(testing::kHandW3Tournament) + "\n", std::string(testing::kHandW2) + "\n\n"}},
      // A note between two hands, and a note that runs into the next header.
      {kHandH1, "a note\n\n" + std::string(testing::kHandH2), {"a note\n"}, 2},
      {kHandW1, "a note " + std::string(testing::kHandW2), {"a note "}, 2},
  };
  const ParserRegistry registry = build_parser_registry();
  for (const Case& c : cases) {
    for (const bool crlf : {false, true}) {
      SCOPED_TRACE(std::string(c.hand.substr(0, 10)) + " then " + c.after.substr(0, 40) +
                   (crlf ? " (CRLF)" : ""));
      auto line_ends = [&](std::string text) { return crlf ? testing::with_crlf(text) : text; };
      auto alone = parse_with_registered_parsers(registry, line_ends(std::string(c.hand) + "\n\n"));
      auto parsed = parse_with_registered_parsers(
          registry, line_ends(std::string(c.hand) + "\n\n" + c.after + "\n"));
      ASSERT_TRUE(alone.ok() && parsed.ok());
      ASSERT_EQ(parsed->hands.size(), c.hands);
      EXPECT_EQ(hand_values(parsed->hands.front()), hand_values(alone->hands.front()));
      EXPECT_EQ(parsed->hands.front().raw_text, std::string(c.hand) + "\n");

      const std::string error =
          alone->hands.front().room == PokerRoom::PokerStars
              ? "PokerStars parser error: PokerStars hand must start with 'PokerStars Hand #'"
              : "Winamax parser error: Winamax hand must start with 'Winamax Poker -'";
      std::vector<SetAsideHand> aside;
      for (const std::string& block : c.aside) aside.push_back({std::nullopt, error, block});
      EXPECT_EQ(parsed->set_aside, aside);
    }
  }

  // A line written directly after the hand's last line is the hand's own:
  // the watcher completes a hand its client paused in that way.
  auto joined =
      parse_with_registered_parsers(registry, std::string(kHandH1) + "\nPlayer1 said, \"gg\"\n\n");
  ASSERT_TRUE(joined.ok());
  ASSERT_EQ(joined->hands.size(), 1u);
  EXPECT_EQ(joined->hands[0].raw_text, std::string(kHandH1) + "\nPlayer1 said, \"gg\"\n");
  EXPECT_TRUE(joined->set_aside.empty());
}

// Everything a hand holds but its id, its raw text and the blank lines of its
// summary, which a paste may add; a show down of blank lines only is none.
std::string pasted_values(ImportedHand hand) {
  if (hand.showdown) {
    std::erase_if(hand.showdown->summary_lines, [](auto& l) { return is_blank(l); });
    if (hand.showdown->shown_hole_cards.empty() && hand.showdown->summary_lines.empty()) {
      hand.showdown.reset();
    }
  }
  return hand_values(std::move(hand));
}

// The lines of `text` that start with one of `prefixes`, by index.
std::vector<std::size_t> lines_starting(std::string_view text,
                                        std::initializer_list<std::string_view> prefixes) {
  std::vector<std::size_t> found;
  const auto lines = split_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (std::string_view prefix : prefixes) {
      if (starts_with(lines[i], prefix)) {
        found.push_back(i);
        break;
      }
    }
  }
  return found;
}

// The text with `blank` as a line of its own before each of `lines`.
std::string with_blank_before(std::string_view text, const std::vector<std::size_t>& lines,
                              std::string_view blank) {
  std::string out;
  const auto all = split_lines(text);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (std::find(lines.begin(), lines.end(), i) != lines.end()) out.append(blank).append("\n");
    out.append(all[i]).append("\n");
  }
  out.pop_back();
  return out;
}

// Hands pasted from forums and mail carry blank lines between their sections
// (and lines of spaces or of a no-break space): such a hand stays whole and
// reads as the client wrote it, alone or before another hand.
TEST(HandBlocks, a_pasted_hand_with_blank_lines_between_its_sections_is_one_hand) {
  struct Case {
    std::string_view hand, next;
    std::vector<std::size_t> gaps;  // the lines a blank line may go before
  };
  // Every section heading, the end of the seats, and a line between two actions.
  const Case cases[] = {
      {testing::kHandH3, testing::kHandH1,
       lines_starting(testing::kHandH3, {"*** ", "Shorty: posts small", "Mid: raises"})},
      {testing::kHandW2, testing::kHandW1,
       lines_starting(testing::kHandW2, {"*** ", "Other raises"})},
  };
  const ParserRegistry registry = build_parser_registry();
  for (const Case& c : cases) {
    auto clean = parse_with_registered_parsers(registry, std::string(c.hand) + "\n\n");
    ASSERT_TRUE(clean.ok());
    ASSERT_GE(c.gaps.size(), 8u);
    std::vector<std::vector<std::size_t>> placings{c.gaps};  // all of them, then each alone
    for (std::size_t gap : c.gaps) placings.push_back({gap});
    for (std::string_view blank : {"", "   ", "\u00a0"}) {
      for (const auto& placing : placings) {
        const std::string pasted = with_blank_before(c.hand, placing, blank);
        for (const bool crlf : {false, true}) {
          for (const bool followed : {false, true}) {
            SCOPED_TRACE(pasted + (crlf ? " (CRLF)" : "") + (followed ? " (followed)" : ""));
            std::string text = pasted + "\n\n" + (followed ? std::string(c.next) + "\n\n" : "");
            auto parsed =
                parse_with_registered_parsers(registry, crlf ? testing::with_crlf(text) : text);
            ASSERT_TRUE(parsed.ok());
            EXPECT_TRUE(parsed->set_aside.empty());
            ASSERT_EQ(parsed->hands.size(), followed ? 2u : 1u);
            EXPECT_EQ(pasted_values(parsed->hands[0]), pasted_values(clean->hands[0]));
          }
        }
      }
    }
  }
}

// The forum layout, blank lines around its bold headings, directly after the
// summary heading too, after the seats and between two actions.
TEST(HandBlocks, a_forum_post_with_blank_lines_reads_as_the_clients_hand) {
  std::string post =
      with_blank_before(testing::kHandW1Markup, lines_starting(testing::kHandW1Markup, {"["}), "");
  for (std::string_view heading : {"[b]ANTE/BLINDS[/b]\n", "[B] Pre-Flop [/B]\n", "[b]FLOP[/b]\n",
                                   "[b]summary[/b]\n", "Hero raises 0.04\u20ac to 0.06\u20ac\n"}) {
    post = testing::with(post, heading, std::string(heading) + "\n");
  }
  const ParserRegistry registry = build_parser_registry();
  auto plain = parse_with_registered_parsers(registry, std::string(testing::kHandW1) + "\n\n");
  ASSERT_TRUE(plain.ok());
  for (const bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CRLF" : "LF");
    const std::string text = post + "\n\n" + std::string(testing::kHandW2) + "\n\n";
    auto parsed = parse_with_registered_parsers(registry, crlf ? testing::with_crlf(text) : text);
    ASSERT_TRUE(parsed.ok());
    EXPECT_TRUE(parsed->set_aside.empty());
    ASSERT_EQ(parsed->hands.size(), 2u);
    EXPECT_EQ(pasted_values(parsed->hands[0]), pasted_values(plain->hands[0]));
  }
}

// A hand cut before its summary runs on to the next header, and a note after
// it stays in its text; but another hand is never read into it: the
// other room's, an older client's, or one whose header line its poster
// dropped. The cut hand reads as it does alone and the other hand is set
// aside, as any text without a header.
TEST(HandBlocks, a_hand_cut_before_its_summary_never_takes_in_another_hand) {
  using testing::kHandH1;
  using testing::kHandH2;
  using testing::kHandW1;
  using testing::kHandW2;
  auto cut = [](std::string_view hand) {
    return std::string(hand.substr(0, hand.find("*** SUMMARY ***")));
  };
  auto headerless = [](std::string_view hand) {
    return std::string(hand.substr(hand.find('\n') + 1));
  };
  const std::string pokerstars_game =
      "PokerStars Game #27853: Hold'em No Limit ($0.01/$0.02) - 2006/01/15 20:30:00 ET";
  const std::string legacy_hand = pokerstars_game + "\n" + headerless(kHandH2);
  struct Case {
    std::string_view hand;         // cut before its summary
    std::string after;             // written after the cut hand's last line feed
    std::string_view aside_start;  // what each set-aside block starts with
    std::size_t aside;
  };
  const Case cases[] = {
      {kHandH1, "\n\n" + testing::session_text({testing::kHandW3Tournament, kHandW2}),
       "Winamax Poker -", 2},
      {kHandW1, "\n\n" + pokerstars_game + "\n", "PokerStars Game #", 1},
      // The next hand without its header line, after a blank line and directly.
      {kHandH1, "\n" + headerless(kHandH2), "Table 'Alpha'", 1},
      {kHandH1, headerless(kHandH2), "Table 'Alpha'", 1},
      {kHandW1, "\n" + headerless(kHandW2), "Table: 'Nice 01'", 1},
      {kHandW1, headerless(kHandW2), "Table: 'Nice 01'", 1},
      // An older PokerStars client's hand.
      {kHandH1, "\n" + legacy_hand, "PokerStars Game #", 1},
      {kHandH1, legacy_hand, "PokerStars Game #", 1},
  };
  const ParserRegistry registry = build_parser_registry();
  for (const Case& c : cases) {
    for (const bool crlf : {false, true}) {
      SCOPED_TRACE(c.after.substr(0, 60) + (crlf ? " (CRLF)" : ""));
      const std::string text = cut(c.hand) + c.after;
      auto alone = parse_with_registered_parsers(registry, cut(c.hand));
      auto parsed = parse_with_registered_parsers(registry, crlf ? testing::with_crlf(text) : text);
      ASSERT_TRUE(alone.ok() && parsed.ok());
      ASSERT_EQ(parsed->hands.size(), 1u);
      EXPECT_EQ(hand_values(parsed->hands[0]), hand_values(alone->hands[0]));
      EXPECT_EQ(trim_white_space(parsed->hands[0].raw_text), trim_white_space(cut(c.hand)));

      const std::string error =
          alone->hands[0].room == PokerRoom::PokerStars
              ? "PokerStars parser error: PokerStars hand must start with 'PokerStars Hand #'"
              : "Winamax parser error: Winamax hand must start with 'Winamax Poker -'";
      ASSERT_EQ(parsed->set_aside.size(), c.aside);
      for (const SetAsideHand& aside : parsed->set_aside) {
        EXPECT_TRUE(starts_with(aside.raw_text, c.aside_start)) << aside.raw_text;
        EXPECT_EQ(aside.hand_id, std::nullopt);
        EXPECT_EQ(aside.error, error);
      }
    }
  }

  struct Room {
    std::string_view hand, next, parser;
  };
  for (const auto& [hand, next, parser] :
       {Room{kHandH1, kHandH2, "PokerStars"}, Room{kHandW1, kHandW2, "Winamax"}}) {
    // A note is no hand: the cut hand keeps it in its text and reads past it.
    auto noted = parse_with_registered_parsers(registry, cut(hand) + "\nsee the turn\n");
    auto alone = parse_with_registered_parsers(registry, cut(hand));
    ASSERT_TRUE(noted.ok() && alone.ok());
    ASSERT_EQ(noted->hands.size(), 1u);
    EXPECT_TRUE(noted->set_aside.empty());
    EXPECT_EQ(noted->hands[0].raw_text, cut(hand) + "\nsee the turn");
    EXPECT_EQ(hand_values(noted->hands[0]), hand_values(alone->hands[0]));

    // A hand cut after its seat list, followed by another hand's seat list:
    // nothing in the cut hand's own lines tells where the next starts, and
    // the lines of both read as one hand; it is never stored.
    const std::string untabled = headerless(headerless(next));
    const std::string unplayed(hand.substr(0, hand.find('\n', hand.find("Seat 2: Villain")) + 1));
    auto mixed = parse_with_registered_parsers(registry, unplayed + untabled);
    ASSERT_FALSE(mixed.ok());
    EXPECT_EQ(mixed.error().message,
              std::string(parser) +
                  " parser error: players must not seat 'Hero' twice; players must not share "
                  "seat 1");

    // Nor when that hand was played at another table, by other players.
    std::string elsewhere = untabled;
    for (const auto& [name, other] : {std::pair{"Hero", "Alice"}, std::pair{"Villain", "Bob"}}) {
      for (std::size_t at = elsewhere.find(name); at != std::string::npos;
           at = elsewhere.find(name, at + 1)) {
        elsewhere.replace(at, std::string_view(name).size(), other);
      }
    }
    auto other_table = parse_with_registered_parsers(registry, unplayed + elsewhere);
    ASSERT_FALSE(other_table.ok());
    EXPECT_EQ(other_table.error().message,
              std::string(parser) + " parser error: players must not share seat 1");
  }
}

// The text from the line that begins with `start` (the first such line).
std::string from_line(std::string_view hand, std::string_view start) {
  std::size_t at = hand.find(start);
  EXPECT_NE(at, std::string_view::npos) << start;
  EXPECT_TRUE(at == 0 || hand[at - 1] == '\n') << start;
  return std::string(hand.substr(at == std::string_view::npos ? hand.size() : at));
}

// The hand up to the end of the line that holds `last`, its line feed kept.
std::string up_to_line(std::string_view hand, std::string_view last) {
  std::size_t at = hand.find(last);
  EXPECT_NE(at, std::string_view::npos) << last;
  std::size_t end = hand.find('\n', at);
  return std::string(hand.substr(0, end == std::string_view::npos ? hand.size() : end)) + "\n";
}

// The text with every `from` written as `to`.
std::string renamed(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A hand prints each section heading once, in its room's order: a heading
// met again, one after a heading that follows it, or one only the other room
// prints is another hand's line, and the text is refused. The boards and show
// downs of a hand run twice are headings of their own.
TEST(HandSections, a_heading_again_out_of_order_or_of_the_other_room_refuses_the_hand) {
  using testing::kHandH1;
  using testing::kHandH3;
  using testing::kHandW1;
  using testing::kHandW2;
  using testing::with;
  const std::string_view boards_h3 =
      "*** FLOP *** [2c 7h Ts]\n*** TURN *** [2c 7h Ts] [3d]\n*** RIVER *** [2c 7h Ts 3d] "
      "[9s]\n*** SHOW DOWN ***\n";
  const std::string twice_h3 = with(
      with(kHandH3, boards_h3,
           "*** FIRST FLOP *** [2c 7h Ts]\n*** FIRST TURN *** [2c 7h Ts] [3d]\n*** FIRST RIVER "
           "*** [2c 7h Ts 3d] [9s]\n*** SECOND FLOP *** [4c 5h 6s]\n*** SECOND TURN *** [4c 5h "
           "6s] [8d]\n*** SECOND RIVER *** [4c 5h 6s 8d] [Jc]\n*** FIRST SHOW DOWN ***\n"),
      "Hero collected $60 from main pot",
      "*** SECOND SHOW DOWN ***\nHero collected $60 from main pot");
  struct Case {
    std::string text;
    std::string_view error;  // none: the hand is stored
  };
  const Case cases[] = {
      {with(kHandH1, "*** FLOP ***", "*** HOLE CARDS ***\n*** FLOP ***"),
       "PokerStars parser error: section '*** HOLE CARDS ***' appears twice"},
      {with(kHandH3, "*** FLOP *** [2c 7h Ts]\n*** TURN *** [2c 7h Ts] [3d]",
            "*** TURN *** [2c 7h Ts] [3d]\n*** FLOP *** [2c 7h Ts]"),
       "PokerStars parser error: section '*** FLOP ***' comes after '*** TURN ***'"},
      {with(kHandH1, "*** HOLE CARDS ***", "*** PRE-FLOP ***"),
       "PokerStars parser error: section '*** PRE-FLOP ***' is not a PokerStars section"},
      {with(testing::kHandH4AllInPosts, "Hero: posts the ante",
            "*** ANTE/BLINDS ***\nHero: posts the ante"),
       "PokerStars parser error: section '*** ANTE/BLINDS ***' is not a PokerStars section"},
      {with(kHandW1, "*** FLOP ***", "*** PRE-FLOP ***\n*** FLOP ***"),
       "Winamax parser error: section '*** PRE-FLOP ***' appears twice"},
      {with(with(kHandW1, "*** ANTE/BLINDS ***\n", ""), "*** PRE-FLOP ***\n",
            "*** PRE-FLOP ***\n*** ANTE/BLINDS ***\n"),
       "Winamax parser error: section '*** ANTE/BLINDS ***' comes after '*** PRE-FLOP ***'"},
      {with(kHandW1, "*** PRE-FLOP ***", "*** HOLE CARDS ***"),
       "Winamax parser error: section '*** HOLE CARDS ***' is not a Winamax section"},
      {"  " + with(kHandW1, "*** FLOP ***", "  *** PRE-FLOP ***\n*** FLOP ***"),
       "Winamax parser error: section '*** PRE-FLOP ***' appears twice"},
      // A whole hand followed directly by another hand's later lines.
      {std::string(kHandW1) + "\n*** TURN *** [2c 7h Ts][3d]\nVillain checks",
       "Winamax parser error: section '*** TURN ***' comes after '*** SUMMARY ***'"},
      {std::string(kHandW1) + "\n" + from_line(testing::kHandW3Tournament, "Hero posts ante"),
       "Winamax parser error: section '*** PRE-FLOP ***' appears twice"},
      // A hand cut after its pre-flop heading, a note, then the table's next
      // hand from its blinds.
      {up_to_line(kHandW1, "*** PRE-FLOP ***") + "see the turn\n" +
           from_line(kHandW2, "Other posts small blind"),
       "Winamax parser error: section '*** PRE-FLOP ***' appears twice"},
      // Hands run twice, each run's board written whole or street by street.
      {twice_h3, ""},
      {with(kHandH3, "*** TURN *** [2c 7h Ts] [3d]\n*** RIVER *** [2c 7h Ts 3d] [9s]",
            "*** FIRST TURN *** [2c 7h Ts] [3d]\n*** SECOND TURN *** [2c 7h Ts] [Kh]\n*** FIRST "
            "RIVER *** [2c 7h Ts 3d] [9s]\n*** SECOND RIVER *** [2c 7h Ts Kh] [4s]"),
       ""},
      {with(kHandW2, "*** TURN *** [2c 7h Ts][3d]\n*** RIVER *** [2c 7h Ts 3d][9s]",
            "*** FIRST TURN *** [2c 7h Ts][3d]\n*** FIRST RIVER *** [2c 7h Ts 3d][9s]\n*** "
            "SECOND TURN *** [2c 7h Ts][Kh]\n*** SECOND RIVER *** [2c 7h Ts Kh][4s]"),
       ""},
      {with(twice_h3, "*** FIRST SHOW DOWN ***\n", ""), ""},
      {with(with(twice_h3, "*** SECOND FLOP *** [4c 5h 6s]\n", ""), "*** FIRST FLOP ***",
            "*** SECOND FLOP *** [4c 5h 6s]\n*** FIRST FLOP ***"),
       "PokerStars parser error: section '*** FIRST FLOP ***' comes after '*** SECOND FLOP ***'"},
      {with(twice_h3, "*** SECOND FLOP ***", "*** TURN *** [2c 7h Ts] [3d]\n*** SECOND FLOP ***"),
       "PokerStars parser error: section '*** TURN ***' comes after '*** FIRST FLOP ***'"},
  };
  const ParserRegistry registry = build_parser_registry();
  for (const Case& c : cases) {
    for (const bool crlf : {false, true}) {
      SCOPED_TRACE(c.text + (crlf ? " (CRLF)" : ""));
      auto parsed =
          parse_with_registered_parsers(registry, crlf ? testing::with_crlf(c.text) : c.text);
      if (c.error.empty()) {
        ASSERT_TRUE(parsed.ok()) << parsed.error().message;
        EXPECT_EQ(parsed->hands.size(), 1u);
        EXPECT_TRUE(parsed->set_aside.empty());
      } else {
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error().message, c.error);
      }
    }
  }
}

// Where another hand's first lines were lost, its table line of the other
// room, or its seat list once the hand before it is in play, starts it: the
// hand before is stored as it reads alone, and the rest is set aside.
TEST(HandBlocks, the_other_rooms_table_line_or_a_seat_list_after_play_starts_the_next_hand) {
  using testing::kHandH1;
  using testing::kHandH2;
  using testing::kHandW1;
  using testing::kHandW2;
  // Another table's hand, where no one sat at the first one, in other seats.
  const std::string elsewhere =
      renamed(renamed(renamed(std::string(testing::kHandH3), "Hero", "Zoe"), "Seat 1:", "Seat 6:"),
              "Seat 2:", "Seat 5:");
  struct Case {
    std::string hand;  // as it reads alone
    std::string after;
    std::string_view aside_start;
  };
  const Case cases[] = {
      // A cash hand cut after its hole cards, then a tournament hand of the
      // other room from its table line; and the other way round.
      {up_to_line(kHandH1, "Dealt to Hero"),
       "\n" + from_line(testing::kHandW3Tournament, "Table: '"), "Table: 'Hold'em Sunday"},
      {up_to_line(kHandW1, "*** PRE-FLOP ***"), from_line(kHandH2, "Table '"), "Table 'Alpha'"},
      {up_to_line(kHandW1, "*** PRE-FLOP ***"), "\n" + from_line(kHandH2, "Table '"),
       "Table 'Alpha'"},
      // A hand cut before its flop, then another table's hand from its seats.
      {up_to_line(kHandH1, "Villain: calls $0.04"), "\n" + from_line(elsewhere, "Seat 6:"),
       "Seat 6: Zoe"},
      // Whole hands followed directly by the next hand's seat list.
      {std::string(kHandW1) + "\n", from_line(kHandW2, "Seat 1:"), "Seat 1: Hero (4"},
      {std::string(kHandH1) + "\n", from_line(kHandH2, "Seat 1:"), "Seat 1: Hero ($2"},
      {std::string(testing::kHandW3Tournament) + "\n", from_line(kHandW2, "Seat 1:"),
       "Seat 1: Hero (4"},
      // A seat list of the other room's form.
      {up_to_line(kHandW1, "*** PRE-FLOP ***"), from_line(kHandH2, "Seat 1:"), "Seat 1: Hero ($2"},
      {up_to_line(kHandW1, "Villain calls"), "\n" + from_line(testing::kHandH3, "Seat 1:"),
       "Seat 1: Hero ($100"},
  };
  const ParserRegistry registry = build_parser_registry();
  for (const Case& c : cases) {
    for (const bool crlf : {false, true}) {
      SCOPED_TRACE(c.hand.substr(0, 20) + " then " + c.after.substr(0, 40) +
                   (crlf ? " (CRLF)" : ""));
      auto line_ends = [&](const std::string& text) {
        return crlf ? testing::with_crlf(text) : text;
      };
      auto alone = parse_with_registered_parsers(registry, line_ends(c.hand));
      auto parsed = parse_with_registered_parsers(registry, line_ends(c.hand + c.after));
      ASSERT_TRUE(alone.ok()) << alone.error().message;
      ASSERT_TRUE(parsed.ok()) << parsed.error().message;
      ASSERT_EQ(parsed->hands.size(), 1u);
      EXPECT_EQ(hand_values(parsed->hands[0]), hand_values(alone->hands[0]));
      EXPECT_EQ(trim_white_space(parsed->hands[0].raw_text), trim_white_space(c.hand));

      const std::string error =
          alone->hands[0].room == PokerRoom::PokerStars
              ? "PokerStars parser error: PokerStars hand must start with 'PokerStars Hand #'"
              : "Winamax parser error: Winamax hand must start with 'Winamax Poker -'";
      ASSERT_EQ(parsed->set_aside.size(), 1u);
      EXPECT_TRUE(starts_with(parsed->set_aside[0].raw_text, c.aside_start))
          << parsed->set_aside[0].raw_text;
      EXPECT_EQ(parsed->set_aside[0].hand_id, std::nullopt);
      EXPECT_EQ(parsed->set_aside[0].error, error);
    }
  }
}

// The fixture with every player renamed, so that it shares no player with
// any other fixture.
std::string with_other_players(std::string text) {
  for (const auto& [from, to] : {std::pair<std::string_view, std::string_view>{"Hero", "Dan"},
                                 {"Villain", "Cid"},
                                 {"Shorty", "Eve"},
                                 {"Mid", "Fay"},
                                 {"Tiny", "Gus"},
                                 {"Bigs", "Hal"},
                                 {"Keltu :D", "Ivy :P"},
                                 {"a: b", "c: d"},
                                 {"Other", "Kim"},
                                 {"Jo calls Mom", "Lu bets Max"},
                                 {"Zed", "Ned"}}) {
    text = renamed(std::move(text), from, to);
  }
  return text;
}

// Hands #100 and W1 as another table played them: Dan (the hero) and Cid in
// seats 4 and 5, where no one of the first hands sat.
std::string at_another_table(std::string hand) {
  hand = with_other_players(std::move(hand));
  for (const auto& [from, to] :
       {std::pair<std::string_view, std::string_view>{"Seat 1:", "Seat 4:"},
        {"Seat 2:", "Seat 5:"},
        {"Seat #1", "Seat #4"},
        {"'Alpha'", "'Gamma'"},
        {"'Nice 01'", "'Nice 02'"},
        {"Hand #100", "Hand #900"},
        {"#1234567-10-", "#7654321-3-"}}) {
    hand = renamed(std::move(hand), from, to);
  }
  return hand;
}

// The hand up to the end of the line that holds `last`, without its line
// feed, so that whatever follows is glued onto that line.
std::string glued_after(std::string_view hand, std::string_view last) {
  std::string text = up_to_line(hand, last);
  text.pop_back();
  return text;
}

// A line of another hand inside a hand: its seat list once the hand's own
// has ended, a post, action or cards of a player without a seat, or an
// amount run into another hand's line. The text never stores a hand; the
// cut hand is refused with what gives it away.
TEST(HandBlocks, another_hands_line_inside_a_hand_never_makes_a_stored_hand) {
  using testing::kHandH1;
  using testing::kHandW1;
  const std::string pokerstars_elsewhere = at_another_table(std::string(kHandH1));
  const std::string winamax_elsewhere = at_another_table(std::string(kHandW1));
  const std::string pokerstars_blinds = up_to_line(kHandH1, "Villain: posts big blind");
  const std::string winamax_blinds = up_to_line(kHandW1, "Villain posts big blind");
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      // Cut after the blinds: another table's seat list ends the cut hand,
      // which has no cards dealt; its posts, or its cards, name no seat.
      {pokerstars_blinds + from_line(pokerstars_elsewhere, "Seat 4:"),
       "PokerStars parser error: Missing 'Dealt to' line for hero cards"},
      {pokerstars_blinds + from_line(pokerstars_elsewhere, "Dan: posts small blind"),
       "PokerStars parser error: player 'Dan' posts but holds no seat"},
      {pokerstars_blinds + from_line(pokerstars_elsewhere, "*** HOLE CARDS ***"),
       "PokerStars parser error: player 'Dan' is dealt cards but holds no seat"},
      {winamax_blinds + from_line(winamax_elsewhere, "Seat 4:"),
       "Winamax parser error: Missing 'Dealt to' line for hero cards"},
      {winamax_blinds + from_line(winamax_elsewhere, "Dan posts small blind"),
       "Winamax parser error: player 'Dan' posts but holds no seat"},
      {winamax_blinds + from_line(winamax_elsewhere, "Dealt to Dan"),
       "Winamax parser error: player 'Dan' is dealt cards but holds no seat"},
      // Cut after the hero's cards: another hand's action.
      {up_to_line(kHandH1, "Dealt to Hero") + from_line(pokerstars_elsewhere, "Dan: raises"),
       "PokerStars parser error: player 'Dan' acts but holds no seat"},
      {up_to_line(kHandW1, "*** PRE-FLOP ***") + from_line(winamax_elsewhere, "Dan raises"),
       "Winamax parser error: player 'Dan' acts but holds no seat"},
      // Another hand's seat line, table line or heading glued onto an amount.
      {glued_after(kHandH1, "Villain: calls $0.04") + from_line(pokerstars_elsewhere, "Seat 4:"),
       "PokerStars parser error: Invalid amount in line: Villain: calls $0.04Seat 4: Dan ($2.00 "
       "in chips)"},
      {glued_after(kHandH1, "Hero: raises") + from_line(pokerstars_elsewhere, "Seat 4:"),
       "PokerStars parser error: Invalid amount in line: Hero: raises $0.04 to $0.06Seat 4: Dan "
       "($2.00 in chips)"},
      {glued_after(kHandH1, "Villain: posts big blind") +
           from_line(pokerstars_elsewhere, "Dan: posts small blind"),
       "PokerStars parser error: Invalid amount in line: Villain: posts big blind $0.02Dan: posts "
       "small blind $0.01"},
      {glued_after(kHandH1, "Villain: calls $0.04") + from_line(pokerstars_elsewhere, "Table '"),
       "PokerStars parser error: Invalid amount in line: Villain: calls $0.04Table 'Gamma' 6-max "
       "Seat #4 is the button"},
      {glued_after(kHandH1, "Villain: calls $0.04") +
           from_line(pokerstars_elsewhere, "*** HOLE CARDS ***"),
       "PokerStars parser error: Invalid amount in line: Villain: calls $0.04*** HOLE CARDS ***"},
      {glued_after(kHandW1, "Villain calls") + from_line(winamax_elsewhere, "Seat 4:"),
       "Winamax parser error: Invalid amount in line: Villain calls 0.04\u20acSeat 4: Dan "
       "(2\u20ac)"},
      {glued_after(kHandW1, "Hero raises") + from_line(winamax_elsewhere, "Seat 4:"),
       "Winamax parser error: Invalid amount in line: Hero raises 0.04\u20ac to "
       "0.06\u20acSeat 4: Dan (2\u20ac)"},
      {glued_after(kHandW1, "Villain posts big blind") +
           from_line(winamax_elsewhere, "Dan posts small blind"),
       "Winamax parser error: Invalid amount in line: Villain posts big blind 0.02\u20acDan posts "
       "small blind 0.01\u20ac"},
      {glued_after(kHandW1, "Villain calls") + from_line(winamax_elsewhere, "Table: '"),
       "Winamax parser error: Invalid amount in line: Villain calls 0.04\u20acTable: 'Nice 02' "
       "6-max (real money) Seat #4 is the button"},
      {glued_after(kHandW1, "Villain calls") + from_line(winamax_elsewhere, "*** FLOP ***"),
       "Winamax parser error: Invalid amount in line: Villain calls 0.04\u20ac*** FLOP *** [2c "
       "7h Ts]"},
  };
  const ParserRegistry registry = build_parser_registry();
  for (const Case& c : cases) {
    for (const bool crlf : {false, true}) {
      SCOPED_TRACE(c.text + (crlf ? " (CRLF)" : ""));
      auto parsed =
          parse_with_registered_parsers(registry, crlf ? testing::with_crlf(c.text) : c.text);
      ASSERT_FALSE(parsed.ok()) << parsed->hands.size() << " hands stored";
      EXPECT_EQ(parsed.error().message, c.error);
    }
  }

  // Among other hands, the refused one is reported with its id.
  const std::string text = testing::session_text({testing::kHandH2}) + cases[1].text;
  auto parsed = parse_with_registered_parsers(registry, text);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  ASSERT_EQ(parsed->hands.size(), 1u);
  EXPECT_EQ(parsed->hands[0].hand_id, "101");
  ASSERT_EQ(parsed->set_aside.size(), 1u);
  EXPECT_EQ(parsed->set_aside[0].hand_id, "100");
  EXPECT_EQ(parsed->set_aside[0].error,
            "PokerStars parser error: player 'Dan' posts but holds no seat");
}

// A chat line is a name, " said, \"" and the quoted text, whatever the name
// holds; a line of a player so named that does not end in the quote is his
// own line.
TEST(HandLines, a_chat_line_is_a_name_that_said_a_quoted_text) {
  struct Case {
    std::string_view line;
    bool chat;
  };
  const Case cases[] = {
      {"Rail said, \"gg\"", true},
      {"Rail said, \"\"", true},
      {"a: b said, \"Hero: calls $0.0x\"", true},
      {"Big \"Al\" said, \"he said, \"Hero: folds\"\"", true},
      {"  Rail said, \"gg\"", true},
      {"Rail said, \"gg\" \t\u00a0", true},
      {"Rail said, \"", false},
      {" said, \"gg\"", false},
      {"Rail said, \"gg", false},
      {"Rail said, \"gg\" and left", false},
      {"Al said, \"x\": calls $1", false},
      {"Seat 1: Al said, \"x\" ($2 in chips)", false},
      {"Dealt to Al said, \"x\" [Ah Kd]", false},
      {"Hero: folds", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_chat_line(c.line), c.chat) << c.line;
}

// What a player or an onlooker says is chat, whatever it quotes: a post or
// an ante, an action, an amount that does not read, cards shown or dealt, a
// seat, a table line, a hand header, a heading, a summary line. Said in the
// seat list, among the posts, on any street, at the show down or in the
// summary (before a blank line there too, or after its last line), it leaves
// the hand and the hand after it as they read without it. The rooms share
// the walk, and neither reads such a line.
TEST(HandBlocks, a_chat_line_leaves_every_hand_as_it_reads_without_it) {
  struct Place {
    std::string_view before;    // the line the chat goes before; empty: the hand's end
    std::string_view gap = {};  // written between the chat and that line
  };
  struct Room {
    std::string_view hand, next;
    std::vector<std::string_view> quotes;
    std::vector<Place> places;
  };
  const Room rooms[] = {
      {testing::kHandH3,
       testing::kHandH1,
       {"me: posts small blind lol",
        "Player9: posts the ante $1",
        "Mid: posts big blind $1",
        "Shorty: posts small & big blinds $1.50",
        "Hero: raises $2 to $3",
        "Player9: calls $47",
        "Mid: folds",
        "Hero: calls $0.0x",
        "Shorty: posts small blind $0.5x",
        "Player9: shows [Ah Kh] (a pair)",
        "Mid: shows [2d 2h] (a pair of Deuces)",
        "Dealt to Player9 [Ah Kh]",
        "Dealt to Hero [2c 2d]",
        "Seat 9: Player9 ($5 in chips)",
        "Seat 1: Hero ($500 in chips)",
        "Table 'Gamma' 6-max Seat #3 is the button",
        "PokerStars Hand #999: Hold'em No Limit ($0.50/$1 USD) - 2024/01/15 21:00:00 ET",
        "*** FLOP *** [Ah Kh Qh]",
        "*** SUMMARY ***",
        "Total pot $999 | Rake $5",
        "Uncalled bet ($5) returned to Hero",
        ""},
       {{"Seat 2: Shorty"},
        {"Mid: posts big blind"},
        {"Dealt to Hero"},
        {"Hero: raises $2 to $3"},
        {"*** TURN ***"},
        {"*** RIVER ***"},
        {"*** SHOW DOWN ***"},
        {"Shorty: shows"},
        {"Hero collected $60 from side pot"},
        {"Total pot $120"},
        {"Total pot $120", "\n"},
        {"Seat 3: Mid (big blind) showed"},
        {""}}},
      {testing::kHandW2,
       testing::kHandW1,
       {"me posts small blind lol", "Player9 posts ante 25", "Hero posts big blind 0.02\u20ac",
        "Villain raises 0.48\u20ac to 0.50\u20ac", "Player9 calls 0.98\u20ac", "Other folds",
        "Hero calls 0.0x\u20ac", "Other posts small blind 0.0x\u20ac",
        "Player9 shows [Ah Kh] (One pair : Aces)", "Dealt to Player9 [Ah Kh]",
        "Seat 9: Player9 (5\u20ac)", "Table: 'Nice 02' 6-max (real money) Seat #3 is the button",
        "Winamax Poker - CashGame - HandId: #1234567-12-1700000200 - Holdem no limit "
        "(0.01\u20ac/0.02\u20ac) - 2024/01/15 20:34:00 UTC",
        "*** FLOP *** [Ah Kh Qh]", "*** SUMMARY ***", "Total pot 99\u20ac | No rake"},
       {{"Seat 2: Villain"},
        {"Hero posts big blind"},
        {"Dealt to Hero"},
        {"Villain raises"},
        {"*** TURN ***"},
        {"*** RIVER ***"},
        {"*** SHOW DOWN ***"},
        {"Other shows"},
        {"Hero collected 1\u20ac"},
        {"Total pot 2.50\u20ac"},
        {"Total pot 2.50\u20ac", "\n"},
        {"Seat 1: Hero (big blind) showed"},
        {""}}},
  };
  // A seated player, an onlooker, and names holding ": " or quotes, in turn
  // from place to place: each says every quote somewhere.
  const std::array<std::string_view, 4> speakers{"Hero", "Rail", "a: b", "Big \"Al\""};
  const ParserRegistry registry = build_parser_registry();
  for (const Room& room : rooms) {
    const std::string session = testing::session_text({room.hand, room.next});
    for (std::size_t p = 0; p < room.places.size(); ++p) {
      const Place& place = room.places[p];
      const std::size_t at =
          place.before.empty() ? room.hand.size() + 1 : session.find(place.before);
      ASSERT_NE(at, std::string::npos) << place.before;
      auto placed = [&](const std::string& chat_line) {
        return session.substr(0, at) + chat_line + std::string(place.gap) + session.substr(at);
      };
      for (const bool crlf : {false, true}) {
        auto line_ends = [&](const std::string& text) {
          return crlf ? testing::with_crlf(text) : text;
        };
        auto plain = parse_with_registered_parsers(registry, line_ends(placed("")));
        ASSERT_TRUE(plain.ok()) << plain.error().message;
        ASSERT_EQ(plain->hands.size(), 2u);
        for (std::size_t q = 0; q < room.quotes.size(); ++q) {
          const std::string said = std::string(speakers[(p + q) % speakers.size()]) + " said, \"" +
                                   std::string(room.quotes[q]) + "\"";
          SCOPED_TRACE(said + " before '" + std::string(place.before) + "'" +
                       (crlf ? " (CRLF)" : ""));
          auto chatted = parse_with_registered_parsers(registry, line_ends(placed(said + "\n")));
          ASSERT_TRUE(chatted.ok()) << chatted.error().message;
          EXPECT_TRUE(chatted->set_aside.empty());
          ASSERT_EQ(chatted->hands.size(), 2u);
          for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(hand_values(chatted->hands[i]), hand_values(plain->hands[i]));
          }
        }
      }
    }
  }
}

// What the clients write after an amount is no part of it: the hand reads as
// it does without it.
TEST(HandBlocks, the_endings_clients_write_after_an_amount_keep_it_read) {
  using testing::kHandH1;
  using testing::kHandW1;
  struct Case {
    std::string_view hand;
    std::string_view line;
    std::string_view ending;
  };
  const Case cases[] = {
      {kHandH1, "Villain: calls $0.04", " and is all-in"},
      {kHandH1, "Villain: calls $0.04", " and has reached the $80 cap"},
      {kHandH1, "Hero: raises $0.04 to $0.06", " and has reached the $80 cap"},
      {kHandH1, "Villain: posts big blind $0.02", " and is all-in"},
      {kHandW1, "Villain calls 0.04\u20ac", " and is all-in"},
      {kHandW1, "Hero raises 0.04\u20ac to 0.06\u20ac", " and is all-in"},
      {kHandW1, "Villain posts big blind 0.02\u20ac", " out of position"},
  };
  const ParserRegistry registry = build_parser_registry();
  for (const Case& c : cases) {
    const std::string text =
        testing::with(c.hand, c.line, std::string(c.line) + std::string(c.ending));
    for (const bool crlf : {false, true}) {
      SCOPED_TRACE(std::string(c.line) + std::string(c.ending) + (crlf ? " (CRLF)" : ""));
      auto line_ends = [&](std::string_view t) {
        return crlf ? testing::with_crlf(t) : std::string(t);
      };
      auto plain = parse_with_registered_parsers(registry, line_ends(c.hand));
      auto ended = parse_with_registered_parsers(registry, line_ends(text));
      ASSERT_TRUE(plain.ok() && ended.ok());
      ASSERT_EQ(ended->hands.size(), 1u);
      std::string expected = hand_values(plain->hands[0]);
      expected = renamed(expected, std::string(c.line) + "\"",
                         std::string(c.line) + std::string(c.ending) + "\"");
      EXPECT_EQ(hand_values(ended->hands[0]), expected);
    }
  }
}

// Every player who acts or is dealt cards holds a seat, and every bet, call
// and raise has its amount (and a raise "to" its total): what no hand read
// from one hand's lines can miss.
std::string first_fault(const ImportedHand& hand) {
  auto seated = [&](const std::string& name) {
    return std::any_of(hand.players.begin(), hand.players.end(),
                       [&](const ImportedPlayer& player) { return player.name == name; });
  };
  if (!seated(hand.hero_name)) return "unseated hero " + hand.hero_name;
  for (const ImportedStreetActions& street : hand.actions_by_street) {
    for (const ImportedAction& action : street.actions) {
      if (!seated(action.player_name)) return "unseated actor: " + action.raw;
      const bool sized =
          action.action == "call" || action.action == "bet" || action.action == "raise";
      if (sized && !action.amount) return "no amount: " + action.raw;
      if (action.action == "raise" && contains(action.raw, " to ") && !action.total_amount) {
        return "no total: " + action.raw;
      }
    }
  }
  return {};
}

// Texts as a hand history breaks them: hand X whole, or cut anywhere from its
// table line on; then nothing, blank lines or a note, or the next text glued
// onto X's last line; then hand Y from anywhere between its header and its
// first section heading: another hand of X's room, X again, an older
// client's hand, the other room's, or one of these played by other players.
// Whatever the text, every hand it stores seats every player who acts or is
// dealt cards and reads every amount; every hand a piece stores alone is
// stored, a duplicate or reported. Where X and Y share no player and X goes
// past its seat list, every hand stored is one that X's or Y's piece stores
// alone. Where nothing is glued and Y starts at a line that begins a hand in
// the text's room (a header, a table line, a seat list), X's hand is stored.
TEST(HandBlocks, a_text_of_two_hands_stores_only_hands_its_pieces_store_alone) {
  struct Source {
    std::string text;
    PokerRoom room;
    bool other_players = false;
  };
  const std::string legacy =
      "PokerStars Game #27853: Hold'em No Limit ($0.01/$0.02) - 2006/01/15 20:30:00 ET\n" +
      std::string(testing::kHandH2.substr(testing::kHandH2.find('\n') + 1));
  const std::vector<Source> pokerstars{
      {std::string(testing::kHandH1), PokerRoom::PokerStars},
      {std::string(testing::kHandH2), PokerRoom::PokerStars},
      {std::string(testing::kHandH3), PokerRoom::PokerStars},
      {std::string(testing::kHandH4AllInPosts), PokerRoom::PokerStars},
      {std::string(testing::kHandH5Names), PokerRoom::PokerStars}};
  const std::vector<Source> winamax{{std::string(testing::kHandW1), PokerRoom::Winamax},
                                    {std::string(testing::kHandW2), PokerRoom::Winamax},
                                    {std::string(testing::kHandW3Tournament), PokerRoom::Winamax}};
  const std::array<std::string_view, 6> separators{
      "", "\n", "\n\n", "see the turn\n", "\nsee the turn\n", "glued"};
  auto lines_of = [](std::string_view text) {
    std::vector<std::string> lines;
    for (std::string_view line : split_lines(text)) lines.emplace_back(line);
    return lines;
  };
  auto first_heading = [](const std::vector<std::string>& lines) {
    std::size_t at = 0;
    while (at < lines.size() && !starts_with(lines[at], "*** ")) ++at;
    return at;
  };
  // The index of the line after the seat list.
  auto seat_list_end = [](const std::vector<std::string>& lines) {
    std::size_t at = 2;
    while (at < lines.size() && starts_with(lines[at], "Seat ")) ++at;
    return at;
  };
  auto joined = [](const std::vector<std::string>& lines, std::size_t begin, std::size_t end) {
    std::string text;
    for (std::size_t i = begin; i < end; ++i) text += lines[i] + "\n";
    return text;
  };

  // A block's blank lines at its end are written once fewer in its hand's
  // text when another block follows it than at the end of a text, and a
  // summary reads them as blank lines of its own: the hands are compared as
  // pasted ones are.
  const ParserRegistry registry = build_parser_registry();
  std::mt19937 random(20261215);
  auto pick = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  std::size_t kept_checks = 0;
  std::size_t apart_checks = 0;
  for (int round = 0; round < 1500; ++round) {
    const std::vector<Source>& x_room = pick(2) == 0 ? pokerstars : winamax;
    const std::vector<Source>& other_room = &x_room == &pokerstars ? winamax : pokerstars;
    const std::size_t x_index = pick(x_room.size());
    const Source& x = x_room[x_index];
    const auto x_lines = lines_of(x.text);
    const std::size_t x_end = 2 + pick(x_lines.size() - 1);
    const std::string_view separator = separators[pick(separators.size())];
    const bool glued = separator == "glued";

    Source y;
    switch (pick(4)) {
      case 0:
        y = x_room[(x_index + 1 + pick(x_room.size() - 1)) % x_room.size()];
        break;
      case 1:
        y = x;
        break;
      case 2:
        y = {legacy, PokerRoom::PokerStars};
        break;
      default:
        y = other_room[pick(other_room.size())];
        break;
    }
    if (pick(2) == 0) y = {with_other_players(y.text), y.room, true};
    const auto y_lines = lines_of(y.text);
    const std::size_t y_start = pick(first_heading(y_lines) + 1);

    const bool crlf = pick(2) == 0;
    auto line_ends = [&](const std::string& text) {
      return crlf ? testing::with_crlf(text) : text;
    };
    std::string x_text = joined(x_lines, 0, x_end);
    if (glued) {
      x_text.pop_back();
    } else {
      x_text += separator;
    }
    const std::string x_piece = line_ends(x_text);
    const std::string y_piece = line_ends(joined(y_lines, y_start, y_lines.size()));
    const std::string text = x_piece + y_piece;
    SCOPED_TRACE(text);

    auto parsed = parse_with_registered_parsers(registry, text);
    auto x_alone = parse_with_registered_parsers(registry, x_piece);
    auto y_alone = parse_with_registered_parsers(registry, y_piece);
    // Where Y is glued on, its first line is one of X's: the text's pieces
    // are then X with that line, and Y after it.
    const std::string x_line_piece = glued ? line_ends(x_text + y_lines[y_start] + "\n") : x_piece;
    const std::string y_line_piece =
        glued ? line_ends(joined(y_lines, y_start + 1, y_lines.size())) : y_piece;
    auto x_line_alone = parse_with_registered_parsers(registry, x_line_piece);
    auto y_line_alone = parse_with_registered_parsers(registry, y_line_piece);
    std::vector<std::string> piece_hands;
    for (const auto* alone : {&x_alone, &y_alone, &x_line_alone, &y_line_alone}) {
      if (!alone->ok()) continue;
      for (const ImportedHand& hand : (*alone)->hands) piece_hands.push_back(pasted_values(hand));
    }
    std::vector<std::string> stored;
    if (parsed.ok()) {
      for (const ImportedHand& hand : parsed->hands) {
        EXPECT_EQ(first_fault(hand), "");
        stored.push_back(pasted_values(hand));
      }
    }
    if (y.other_players && x_end > seat_list_end(x_lines)) {
      ++apart_checks;
      for (const std::string& hand : stored) {
        EXPECT_NE(std::find(piece_hands.begin(), piece_hands.end(), hand), piece_hands.end())
            << "a stored hand no piece stores alone: " << hand;
      }
    }

    // Reported: the text failed, or a block set aside holds the piece's first
    // line (the other room's header glued onto a line starts no block).
    auto reported = [&](std::string_view piece) {
      if (!parsed.ok()) return true;
      std::string_view first_line = piece.substr(0, piece.find_first_of("\r\n"));
      return std::any_of(
          parsed->set_aside.begin(), parsed->set_aside.end(),
          [&](const SetAsideHand& aside) { return contains(aside.raw_text, first_line); });
    };
    auto is_stored = [&](const ImportedHand& hand) {
      return std::find(stored.begin(), stored.end(), pasted_values(hand)) != stored.end();
    };
    auto is_duplicate = [&](const ImportedHand& hand) {
      return parsed.ok() &&
             std::any_of(parsed->hands.begin(), parsed->hands.end(), [&](const ImportedHand& h) {
               return h.room == hand.room && h.hand_id == hand.hand_id;
             });
    };
    for (const auto& [alone, piece, line_piece] : {std::tuple{&x_alone, &x_piece, &x_line_piece},
                                                   std::tuple{&y_alone, &y_piece, &y_line_piece}}) {
      if (!alone->ok()) continue;
      for (const ImportedHand& hand : (*alone)->hands) {
        EXPECT_TRUE(is_stored(hand) || is_duplicate(hand) || reported(*piece) ||
                    reported(*line_piece))
            << "lost: " << hand.hand_id;
      }
    }

    // Y starts at a line that begins a hand in the text's room.
    const PokerRoom text_room =
        detect_pokerstars_text(text) ? PokerRoom::PokerStars : PokerRoom::Winamax;
    const bool seat_list_read = y.room == text_room || text_room == PokerRoom::Winamax;
    const bool y_starts_a_hand = y_start <= 1 || (y_start == 2 && seat_list_read);
    if (!glued && x.room == text_room && y_starts_a_hand && x_alone.ok()) {
      ++kept_checks;
      for (const ImportedHand& hand : x_alone->hands) {
        EXPECT_TRUE(is_stored(hand)) << "not kept: " << hand.hand_id;
      }
    }
  }
  EXPECT_GT(kept_checks, 100u);
  EXPECT_GT(apart_checks, 300u);
}

}  // namespace
}  // namespace veltraxin::hand_history
