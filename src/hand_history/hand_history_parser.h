#pragma once
// The interface of one room's hand-history parser, and what a parse of a
// whole text gives: its hands in text order, plus the hands set aside.
//
// A session file may hold hands the hero sat out, which carry no "Dealt to"
// line. Failing the whole file for them would lose every hand the hero did
// play, so such a hand is set aside with its reason instead, as long as
// another hand of the text shows the hero's cards.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "hand_history/imported_hand.h"

namespace veltraxin::hand_history {

struct SetAsideHand {
  std::optional<std::string> hand_id;
  std::string error;
  std::string raw_text;
  bool operator==(const SetAsideHand&) const = default;
};

struct ParsedHandText {
  std::vector<ImportedHand> hands;  // never empty on success
  std::vector<SetAsideHand> set_aside;
};

// Stateless: one object per room, asked in registry order.
class HandHistoryParser {
 public:
  virtual ~HandHistoryParser() = default;
  virtual bool detect(std::string_view text) const = 0;
  // Every hand of the text, or the one error that fails the whole text.
  virtual Result<ParsedHandText> parse(std::string_view text) const = 0;
  virtual PokerRoom room() const = 0;
};

}  // namespace veltraxin::hand_history
