#pragma once
// A preflop all-in decision of the hero in an imported hand, described in the
// push/fold solver's terms: stacks and antes in big blinds, the hero's hand
// class and whether the hero shoved or faced the shove.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/record.h"

namespace veltraxin::tournament {

enum class PushFoldRole : std::uint8_t { HeroJams, HeroFacesJam };

struct PushFoldSpot {
  double eff_stack_bb = 0.0;  // smallest starting stack among the contesting players
  double ante_bb = 0.0;       // all antes of the hand together
  std::string hero_class;     // "AA", "AKs", "AKo"
  PushFoldRole hero_role = PushFoldRole::HeroJams;
  bool is_heads_up = false;
  std::uint64_t contesting_players = 0;
  std::optional<std::string> hero_action;  // the hero's last preflop action text
  std::uint64_t hero_index = 0;            // the hero's entry in the hand's `stacks`
  std::optional<std::uint64_t> villain_index;
  bool operator==(const PushFoldSpot&) const = default;
};

}  // namespace veltraxin::tournament

namespace veltraxin::json {

template <>
struct EnumForm<tournament::PushFoldRole> {
  static constexpr std::array<std::string_view, 2> names{"hero_jams", "hero_faces_jam"};
};

template <>
struct RecordForm<tournament::PushFoldSpot> {
  using P = tournament::PushFoldSpot;
  static constexpr std::string_view name = "PushFoldSpot";
  static constexpr auto fields = std::make_tuple(
      required("eff_stack_bb", &P::eff_stack_bb), required("ante_bb", &P::ante_bb),
      required("hero_class", &P::hero_class), required("hero_role", &P::hero_role),
      required("is_heads_up", &P::is_heads_up),
      required("contesting_players", &P::contesting_players),
      optional("hero_action", &P::hero_action), required("hero_index", &P::hero_index),
      optional("villain_index", &P::villain_index));
};

}  // namespace veltraxin::json
