#pragma once
// Tournament payout structures: the record every structure travels in (built-in,
// saved by the user, or answered to the page), the built-in library of typical
// PokerStars and Winamax structures, and its lookup.
//
// The built-in document writes rounded display figures that do not sum to 1; the
// library rescales each list once when it is first read, so every built-in
// structure handed out sums to 1 while the document keeps the figures people
// recognise from the lobbies.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/record.h"

namespace veltraxin::icm {

// One payout structure: the fraction of the prize pool each place receives
// (first place first; empty for a satellite), with the bounty share of the
// knockout formats and the seats of the satellites.
struct LibraryEntry {
  std::string site;
  std::string match_key;  // unique per site
  std::string display_name;
  std::string format;  // "MttRegular", "Pko", "Knockout", "Satellite", "SpinAndGo", ...
  std::optional<std::int64_t> buyin_cents;  // when present, the buy-in it is meant for
  std::optional<std::int32_t> max_players;
  std::vector<double> payouts_pct;
  std::optional<double> bounty_initial_pct;
  std::optional<std::int32_t> seats_paid;
  std::optional<std::int64_t> seat_value_cents;

  bool operator==(const LibraryEntry&) const = default;
};

// The embedded document: a description nobody reads, and the structures.
struct LibraryFile {
  std::string comment;
  std::vector<LibraryEntry> structures;

  bool operator==(const LibraryFile&) const = default;
};

// The library's text as the program carries it (UTF-8, CRLF line ends).
std::string_view builtin_payout_library_document();

// Reads a whole library document.
Result<LibraryFile> parse_payout_library_json(std::string_view text);

// Reads a stored payout list: one JSON array of numbers and nothing after it.
Result<std::vector<double>> parse_f64_list_json(std::string_view text);

// The built-in structures in document order, each rescaled to sum to 1. Read
// once per process on first use (concurrent first callers wait for the one
// read) and never changed afterwards.
std::span<const LibraryEntry> builtin_payout_library();

// The first structure of `library` with exactly this site and format (case
// matters) that suits the buy-in: an entry made for a buy-in matches only
// buy-ins within 20% of it either way, bounds included, and never a lookup
// without one.
const LibraryEntry* find_payout_structure(std::span<const LibraryEntry> library,
                                          std::string_view site, std::string_view format,
                                          std::optional<std::int64_t> buyin_cents);

// The same over the built-in library.
const LibraryEntry* find_builtin_payout_structure(std::string_view site, std::string_view format,
                                                  std::optional<std::int64_t> buyin_cents);

// Sorts a payout list largest first, stably, in the IEEE 754 total order (so
// +0 comes before -0 and a NaN cannot break the sort).
void sort_payouts_descending(std::vector<double>& payouts);

// A copy of that structure, or none.
std::optional<LibraryEntry> lookup_builtin_payout_structure(
    std::string_view site, std::string_view format, std::optional<std::int64_t> buyin_cents);

}  // namespace veltraxin::icm

template <>
struct veltraxin::json::RecordForm<veltraxin::icm::LibraryEntry> {
  using E = icm::LibraryEntry;
  static constexpr std::string_view name = "LibraryEntry";
  static constexpr auto fields = std::make_tuple(
      json::required("site", &E::site), json::required("match_key", &E::match_key),
      json::required("display_name", &E::display_name), json::required("format", &E::format),
      json::optional("buyin_cents", &E::buyin_cents),
      json::optional("max_players", &E::max_players),
      json::required("payouts_pct", &E::payouts_pct),
      json::optional("bounty_initial_pct", &E::bounty_initial_pct),
      json::optional("seats_paid", &E::seats_paid),
      json::optional("seat_value_cents", &E::seat_value_cents));
};

template <>
struct veltraxin::json::RecordForm<veltraxin::icm::LibraryFile> {
  using F = icm::LibraryFile;
  static constexpr std::string_view name = "LibraryFile";
  static constexpr auto fields = std::make_tuple(json::defaulted("comment", &F::comment),
                                                 json::required("structures", &F::structures));
};
