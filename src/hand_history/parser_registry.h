#pragma once
// The one entry that turns a hand-history text into hands: find the room,
// let that room's parser read the text, and make every refusal one error
// text the caller shows or stores. PokerStars is asked first, then Winamax;
// the first parser that accepts the text reads it and no other is tried.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "hand_history/hand_history_parser.h"
#include "hand_history/imported_hand.h"

namespace veltraxin::hand_history {

using ParserRegistry = std::vector<std::unique_ptr<HandHistoryParser>>;

// A fresh registry, PokerStars then Winamax; callers build one per run.
ParserRegistry build_parser_registry();

// The Winamax parser of the registry's second slot (built in winamax.cpp).
std::unique_ptr<HandHistoryParser> make_winamax_parser();

// Case-insensitive over ASCII letters: "pokerstars hand #" (or its Zoom
// form), else "winamax poker -" together with "handid:".
std::optional<PokerRoom> detect_room_from_text(std::string_view text);

// The room's display name in messages ("PokerStars", "Winamax", "Unknown").
std::string_view room_display_name(PokerRoom room);

// The hands of the text (never none), with the hands set aside, their
// errors already in the "{room} parser error: {}" form; or one error text.
Result<ParsedHandText> parse_with_registered_parsers(const ParserRegistry& registry,
                                                     std::string_view text);

class PokerStarsParser final : public HandHistoryParser {
 public:
  bool detect(std::string_view text) const override;
  Result<ParsedHandText> parse(std::string_view text) const override;
  PokerRoom room() const override { return PokerRoom::PokerStars; }
};

}  // namespace veltraxin::hand_history
