#pragma once
// The hands behind one cell of a range matrix: every stored hand in which the
// hero was dealt, or a villain showed down, a given hand class, with the
// player's preflop scenario, position, starting stack in big blinds and the
// hand's date. Newest first; hands of the same instant keep the store's order.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "hand_history/imported_hand.h"
#include "json/record.h"
#include "villains/villain_matrix.h"

namespace veltraxin::villains {

struct ComboOccurrence {
  std::string hand_id;
  PreflopScenario scenario = PreflopScenario::Other;
  std::optional<std::string> position;
  std::optional<double> stack_depth_bb;
  Timestamp date{};

  bool operator==(const ComboOccurrence&) const = default;
};

// Labels compare exactly: "ako" or "KAs" match nothing.
std::vector<ComboOccurrence> collect_hero_combo_occurrences(
    std::span<const hand_history::ImportedHand> hands, std::string_view hero_name,
    std::string_view class_label);

// Only the villain's first showdown entry in a hand is looked at; he need not
// be listed among the hand's players.
std::vector<ComboOccurrence> collect_villain_combo_occurrences(
    std::span<const hand_history::ImportedHand> hands, std::string_view alias,
    std::string_view class_label);

// One hand's occurrence appended to `occurrences` when it has one, by the
// rules of the collector of the same name; once every hand is in, in store
// order, `sort_newest_first` puts the list in the collectors' order.
void add_hero_combo_occurrence(std::vector<ComboOccurrence>& occurrences,
                               const hand_history::ImportedHand& hand, std::string_view hero_name,
                               std::string_view class_label);
void add_villain_combo_occurrence(std::vector<ComboOccurrence>& occurrences,
                                  const hand_history::ImportedHand& hand, std::string_view alias,
                                  std::string_view class_label);
void sort_newest_first(std::vector<ComboOccurrence>& occurrences);

}  // namespace veltraxin::villains

template <>
struct veltraxin::json::RecordForm<veltraxin::villains::ComboOccurrence> {
  using O = villains::ComboOccurrence;
  static constexpr std::string_view name = "ComboOccurrence";
  static constexpr auto fields = std::make_tuple(
      json::required("hand_id", &O::hand_id), json::required("scenario", &O::scenario),
      json::optional("position", &O::position),
      json::optional("stack_depth_bb", &O::stack_depth_bb), json::required("date", &O::date));
};
