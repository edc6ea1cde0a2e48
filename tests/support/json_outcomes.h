#pragma once
// What each JSON reader makes of one text, as a string a case table can hold:
// "ok", the reader's message, or "parse: " and the message when the text is
// not JSON at all (the Value and buffered readers need it parsed first).

#include <string>
#include <string_view>

#include "json/record.h"

namespace veltraxin::testing {

template <class T>
std::string text_outcome(std::string_view text) {
  auto r = json::from_text<T>(text);
  return r.ok() ? "ok" : r.error().message;
}

template <class T>
std::string value_outcome(std::string_view text) {
  auto v = json::parse(text);
  if (!v.ok()) return "parse: " + v.error().message;
  auto r = json::from_value<T>(*v);
  return r.ok() ? "ok" : r.error().message;
}

template <class T>
std::string buffered_outcome(std::string_view text) {
  auto v = json::parse_buffered(text);
  if (!v.ok()) return "parse: " + v.error().message;
  auto r = json::from_buffered<T>(*v);
  return r.ok() ? "ok" : r.error().message;
}

}  // namespace veltraxin::testing
