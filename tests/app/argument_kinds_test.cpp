/*
 * Checks that reading a range pair from parsed JSON accepts only a two-element array of range
 * objects, the first filling index 0 and the second index 1. Each rejected shape must yield its
 * exact error message.
 */
#include "app/argument_kinds.h"

#include "json/text_reader.h"

#include <gtest/gtest.h>

namespace veltraxin::app {
namespace {

TEST(RangePairArgument, TakesExactlyTwoRangesOutOfPositionFirst) {
  struct Case {
    std::string text;
    std::string error;  // empty: accepted
  };
  const std::string oop = R"({"combos":{"KhAs":1.0}})";
  const std::string ip = R"({"combos":{"QhQs":0.5}})";
  std::vector<Case> cases{
      {"[" + oop + "," + ip + "]", ""},
      {"[" + oop + "]", "invalid length 1, expected an array of length 2"},
      {"[" + oop + "," + ip + "," + ip + "]", "invalid length 3, expected fewer elements in array"},
      {R"({"oop":)" + oop + "}", "invalid type: map, expected an array of length 2"},
      {"[" + oop + ",7]", "invalid type: integer `7`, expected struct PlayerRange"},
  };
  for (const auto& c : cases) {
    auto value = json::parse(c.text);
    // Every case text must parse, so each expected error comes from RangePairKind::read alone and
    // not from the parser.
    ASSERT_TRUE(value.ok()) << c.text;
    RangePairKind::value_type ranges;
    Status read = RangePairKind::read(*value, ranges);
    if (c.error.empty()) {
      ASSERT_TRUE(read.ok()) << read.error().message;
      EXPECT_EQ(ranges[0].combos.at("KhAs"), 1.0);
      EXPECT_EQ(ranges[1].combos.at("QhQs"), 0.5);
    } else {
      ASSERT_FALSE(read.ok()) << c.text;
      EXPECT_EQ(read.error().message, c.error);
    }
  }
}

}  // namespace
}  // namespace veltraxin::app
