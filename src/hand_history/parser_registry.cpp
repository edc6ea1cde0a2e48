/*
 * Hands a hand-history text to the first registered parser whose detect accepts it, and puts that
 * room's name in front of a parse error and of each set-aside hand's error. When no parser accepts
 * the text, a looser check chooses the message. If it finds a room, the message is "room found but
 * not read". Otherwise it lists the supported rooms.
 */
#include "hand_history/parser_registry.h"

#include <fmt/format.h>

#include <string>

#include "hand_history/pokerstars.h"

namespace veltraxin::hand_history {

namespace {

// Fixed text used only in the last error message. Adding a parser to the registry does not change
// it.
constexpr std::string_view kSupportedRooms = "PokerStars, Winamax";

// Only A–Z are lowered. Every other byte, including UTF-8 sequences, passes through unchanged, so
// the length and offsets match the input.
std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// Expects text already lowered, and needs both substrings. "winamax poker -" on its own is not
// enough.
bool looks_like_winamax(const std::string& lowered) {
  return lowered.find("winamax poker -") != std::string::npos &&
         lowered.find("handid:") != std::string::npos;
}

}  // namespace

bool PokerStarsParser::detect(std::string_view text) const {
  return detect_pokerstars_text(text);
}

Result<ParsedHandText> PokerStarsParser::parse(std::string_view text) const {
  return parse_pokerstars_text(text);
}

ParserRegistry build_parser_registry() {
  ParserRegistry registry;
  registry.push_back(std::make_unique<PokerStarsParser>());
  // parse_with_registered_parsers tries the parsers in the order they are pushed here.
  registry.push_back(make_winamax_parser());
  return registry;
}

std::optional<PokerRoom> detect_room_from_text(std::string_view text) {
  std::string lowered = lower_ascii(text);
  if (lowered.find("pokerstars hand #") != std::string::npos ||
      lowered.find("pokerstars zoom hand #") != std::string::npos) {
    return PokerRoom::PokerStars;
  }
  if (looks_like_winamax(lowered)) return PokerRoom::Winamax;
  return std::nullopt;
}

std::string_view room_display_name(PokerRoom room) {
  return poker_room_name(room);
}

Result<ParsedHandText> parse_with_registered_parsers(const ParserRegistry& registry,
                                                     std::string_view text) {
  for (const auto& parser : registry) {
    // The first parser that accepts the text decides the outcome. If its parse fails, that error
    // is returned and no later parser is tried.
    if (!parser->detect(text)) continue;
    std::string_view room = room_display_name(parser->room());
    auto parsed = parser->parse(text);
    if (!parsed.ok()) {
      return make_error(fmt::format("{} parser error: {}", room, parsed.error().message));
    }
    // Rewrites each set-aside error in place, so callers get the room prefix without adding it
    // themselves.
    for (auto& aside : parsed->set_aside) {
      aside.error = fmt::format("{} parser error: {}", room, aside.error);
    }
    return parsed;
  }
  // Reached only when no parser's detect accepted the text.
  if (auto room = detect_room_from_text(text)) {
    return make_error(fmt::format(
        "Detected a {} hand history, but no parser accepted the text. Check that the full hand "
        "text was pasted and that local hand-history saving is enabled.",
        room_display_name(*room)));
  }
  return make_error(
      fmt::format("No registered parser recognized this hand history. Supported rooms today: {}.",
                  kSupportedRooms));
}

}  // namespace veltraxin::hand_history
