#pragma once
// Argument kinds that belong to the command interface itself rather than to
// a record: the pair of ranges [OOP, IP] that the estimate commands take.

#include "domain/range.h"
#include "json/kinds.h"
#include "json/messages.h"

#include <array>

namespace veltraxin::app {

// Exactly two ranges, out-of-position first. An object, or an array of any
// other length, is refused.
struct RangePairKind {
  using value_type = std::array<domain::PlayerRange, 2>;
  static constexpr std::string_view expecting = "an array of length 2";

  static Status read(const json::Value& v, value_type& out) {
    if (!v.is_array()) return Error{json::invalid_type(json::describe(v), expecting)};
    const auto& elements = v.as_array();
    if (elements.size() < 2) return Error{json::invalid_length(elements.size(), expecting)};
    if (elements.size() > 2) {
      return Error{json::invalid_length(elements.size(), "fewer elements in array")};
    }
    for (std::size_t i = 0; i < 2; ++i) {
      VX_CHECK(json::read_as<json::Kind<domain::PlayerRange>>(elements[i], out[i]));
    }
    return {};
  }
};

}  // namespace veltraxin::app
