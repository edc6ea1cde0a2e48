#pragma once
// The folders where the rooms' desktop clients write their hand histories,
// as they exist on this machine. Nothing is created: a folder is offered only
// when it is there. The Winamax folder offered is the parent of the
// per-account folders, so one recursive import or watch covers every account.

#include "hand_history/imported_hand.h"

#include <string>
#include <vector>

namespace veltraxin::hand_history {

struct DetectedHhFolder {
  PokerRoom room = PokerRoom::Unknown;
  std::string path;
  std::string label;
  bool operator==(const DetectedHhFolder&) const = default;
};

// PokerStars folders under `LOCALAPPDATA` first, then the Winamax folders
// under `LOCALAPPDATA` and `APPDATA`, each in a fixed order. Never fails.
std::vector<DetectedHhFolder> detect_hh_paths();

}  // namespace veltraxin::hand_history

template <>
struct veltraxin::json::RecordForm<veltraxin::hand_history::DetectedHhFolder> {
  using F = hand_history::DetectedHhFolder;
  static constexpr std::string_view name = "DetectedHhFolder";
  static constexpr auto fields = std::make_tuple(
      json::required("room", &F::room), json::required("path", &F::path),
      json::required("label", &F::label));
};
