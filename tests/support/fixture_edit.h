#pragma once
// Variations of a hand-history fixture, written as one edit of its text.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace veltraxin::testing {

// The fixture with the first occurrence of `from` replaced by `to`; a
// `from` the fixture does not hold fails the test.
inline std::string with(std::string_view text, std::string_view from, std::string_view to) {
  std::string out(text);
  auto at = out.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) out.replace(at, from.size(), to);
  return out;
}

}  // namespace veltraxin::testing
