#include "hand_history/hand_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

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

// A hand ends at its blank line: any text after it that no header starts is
// cut as a block of its own and set aside, and the hand reads as it does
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

}  // namespace
}  // namespace veltraxin::hand_history
