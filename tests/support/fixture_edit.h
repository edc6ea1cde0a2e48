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

// The text with every line feed written as carriage return and line feed,
// as a Windows client writes its files.
inline std::string with_crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace veltraxin::testing
