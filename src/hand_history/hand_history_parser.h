#pragma once
// The interface of one room's hand-history parser, and what a parse of a
// whole text gives: its hands in text order, plus the hands set aside.
//
// A session file may hold hands that do not read: hands the hero sat out
// (no "Dealt to" line), hands of another game, a hand a crashed client cut
// short. Failing the whole file for one of them would lose every good hand
// of it, so each such hand is set aside with its reason instead, as long as
// some hand of the text reads.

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
  // Every hand of the text with the ones set aside, or the one error that
  // fails the whole text when no hand of it reads.
  virtual Result<ParsedHandText> parse(std::string_view text) const = 0;
  virtual PokerRoom room() const = 0;
};

}  // namespace veltraxin::hand_history
