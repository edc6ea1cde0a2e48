#pragma once
// JSON kind of an enumeration that is read from a JSON string only: the
// one-key object form that other enumerations accept ({"Flop": null}) is
// refused as a wrong type. Names (and any lenient fallback) come from the
// enumeration's json::EnumForm.
#include <string>
#include <string_view>

#include "json/record.h"

namespace veltraxin::domain {

template <class E>
struct StringEnumKind {
  using value_type = E;
  static constexpr std::string_view expecting = "a string";

  template <bool S>
  static Status read(const json::BasicValue<S>& v, E& out) {
    if (!v.is_string()) return Error{json::invalid_type(json::describe(v), expecting)};
    return json::EnumKind<E>::by_name(v.as_string(), out);
  }
  static Status read(json::TextReader& r, E& out) {
    if (r.peek_ws() != '"') return json::read_scalar_text<StringEnumKind>(r, out);
    std::string name;
    VX_CHECK(r.parse_string(name));
    auto named = json::EnumKind<E>::by_name(name, out);
    if (!named) return r.error_here(named.error().message);
    return {};
  }
  static void write(std::string& out, E v) { json::EnumKind<E>::write(out, v); }
  static json::Value to_value(E v) { return json::EnumKind<E>::to_value(v); }
};

}  // namespace veltraxin::domain
