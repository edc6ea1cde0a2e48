#pragma once
// The link of one replay step of an imported hand to a solve (and, when there
// is one, its solve library record): one row of `imported_hand_solve_links`,
// whose column names are the keys of its JSON form. Written only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/clock.h"
#include "json/record.h"
#include "json/timestamp.h"

namespace veltraxin::persistence {

struct HandSolveLink {
  std::string id;
  std::string imported_hand_id;
  std::uint64_t step_index = 0;
  std::string solve_id;
  std::optional<std::string> library_record_id;
  Timestamp linked_at{};
  bool operator==(const HandSolveLink&) const = default;
};

}  // namespace veltraxin::persistence

namespace veltraxin::json {

template <>
struct RecordForm<persistence::HandSolveLink> {
  using L = persistence::HandSolveLink;
  static constexpr std::string_view name = "HandSolveLink";
  static constexpr auto fields = std::make_tuple(
      required("id", &L::id), required("imported_hand_id", &L::imported_hand_id),
      required("step_index", &L::step_index), required("solve_id", &L::solve_id),
      optional("library_record_id", &L::library_record_id), required("linked_at", &L::linked_at));
};

}  // namespace veltraxin::json

namespace veltraxin::persistence {

std::string write_hand_solve_link_json(const HandSolveLink& link);

}  // namespace veltraxin::persistence
