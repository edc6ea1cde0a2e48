#include "hand_history/hand_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "hand_history/hand_text.h"
#include "hand_history/parser_registry.h"
#include "support/fixture_edit.h"
#include "support/pokerstars_hands.h"
#include "support/winamax_hands.h"

namespace veltraxin::hand_history {
namespace {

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
// it that no header starts is cut as a block of its own and set aside, and the hand reads as it does
// alone, its raw text ending in the blank line as between two hands.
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
  // Everything the hand holds but its id and raw text.
  auto values = [](ImportedHand hand) {
    hand.id.clear();
    hand.raw_text.clear();
    return write_imported_hand_json(hand);
  };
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
      EXPECT_EQ(values(parsed->hands.front()), values(alone->hands.front()));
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
// summary, which a paste may add.
std::string pasted_values(ImportedHand hand) {
  hand.id.clear();
  hand.raw_text.clear();
  if (hand.showdown)
    std::erase_if(hand.showdown->summary_lines, [](auto& l) { return is_blank(l); });
  return write_imported_hand_json(hand);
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
  // Everything the hand holds but its id and raw text.
  auto values = [](ImportedHand hand) {
    hand.id.clear();
    hand.raw_text.clear();
    return write_imported_hand_json(hand);
  };
  for (const Case& c : cases) {
    for (const bool crlf : {false, true}) {
      SCOPED_TRACE(c.after.substr(0, 60) + (crlf ? " (CRLF)" : ""));
      const std::string text = cut(c.hand) + c.after;
      auto alone = parse_with_registered_parsers(registry, cut(c.hand));
      auto parsed = parse_with_registered_parsers(registry, crlf ? testing::with_crlf(text) : text);
      ASSERT_TRUE(alone.ok() && parsed.ok());
      ASSERT_EQ(parsed->hands.size(), 1u);
      EXPECT_EQ(values(parsed->hands[0]), values(alone->hands[0]));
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
    EXPECT_EQ(values(noted->hands[0]), values(alone->hands[0]));

    // With neither its header nor its table line nothing tells where the next
    // hand starts, and the lines of both read as one hand; it is never stored.
    const std::string untabled = headerless(headerless(next));
    auto mixed = parse_with_registered_parsers(registry, cut(hand) + "\n" + untabled);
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
    auto other_table = parse_with_registered_parsers(registry, cut(hand) + "\n" + elsewhere);
    ASSERT_FALSE(other_table.ok());
    EXPECT_EQ(other_table.error().message,
              std::string(parser) + " parser error: players must not share seat 1");
  }
}

}  // namespace
}  // namespace veltraxin::hand_history
