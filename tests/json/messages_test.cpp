/*
 * Tests how quoted values are cut short in reading-error messages. clip_quoted_value keeps at most
 * 200 characters and appends an ellipsis. describe_string and unknown_variant apply the same cut
 * to the text they quote.
 */
#include "json/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace veltraxin::json {
namespace {

const std::string kEllipsis = "\u2026";

// Concatenates n copies of unit; with a multi-byte letter as unit, n counts characters rather than
// bytes.
std::string repeat(const std::string& unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(QuotedValues, AreCutAfterTwoHundredCharacters) {
  struct Case {
    std::string name;
    std::string text;
    std::string expected;
  };
  // The 5,000,000-byte case shows that the output length depends on the limit, not on the input
  // size.
  const Case cases[] = {
      {"short", "abc", "abc"},
      {"exactly the limit", repeat("a", 200), repeat("a", 200)},
      {"one over", repeat("a", 201), repeat("a", 200) + kEllipsis},
      // Characters, not bytes: a two-byte letter is never split.
      {"multi-byte", repeat("\u00e9", 201), repeat("\u00e9", 200) + kEllipsis},
      {"huge", std::string(5'000'000, 'x'), std::string(200, 'x') + kEllipsis},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clip_quoted_value(c.text), c.expected);
  }
}

TEST(QuotedValues, ReachTheReadingErrorsCutShort) {
  EXPECT_EQ(describe_string("abc"), "string \"abc\"");
  // 10,000 quote marks yield exactly 200 escaped quotes, so the limit counts quoted characters,
  // not the bytes of their escapes.
  EXPECT_EQ(describe_string(std::string(10'000, '"')),
            "string \"" + repeat("\\\"", 200) + kEllipsis + "\"");
  const std::string_view names[] = {"Flop", "Turn"};
  EXPECT_EQ(
      unknown_variant(std::string(300, 'Z'), names),
      "unknown variant `" + std::string(200, 'Z') + kEllipsis + "`, expected `Flop` or `Turn`");
}

}  // namespace
}  // namespace veltraxin::json
