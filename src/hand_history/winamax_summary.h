#pragma once
// Winamax tournament summaries: the one text per tournament that the Winamax
// client writes beside its hand histories. Only two facts are read from it,
// the tournament's id and its prize pool, which the import and the start-up
// scan store as the prize pool of that lobby.
//
// A text that is not a usable summary gives nothing, never an error: the
// callers skip it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltraxin::hand_history {

struct WinamaxTournamentSummary {
  std::string tournament_id;            // ASCII digits, as written; the lobby id
  std::optional<std::string> currency;  // "€" or "$" as the summary shows it, else none
  std::int64_t prize_pool_cents = 0;    // at least 1

  bool operator==(const WinamaxTournamentSummary&) const = default;
};

// True when the first line names the text as a Winamax tournament summary.
bool is_winamax_tournament_summary(std::string_view text);

// The tournament id (the digits in the first line's last parentheses) and the
// prize pool of the first "Prizepool" line; none when either is missing or
// unreadable, or the prize pool is less than one cent.
std::optional<WinamaxTournamentSummary> parse_winamax_tournament_summary(std::string_view text);

}  // namespace veltraxin::hand_history
