#include "hand_history/hand_walk.h"

#include <gtest/gtest.h>

#include <string_view>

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

}  // namespace
}  // namespace veltraxin::hand_history
