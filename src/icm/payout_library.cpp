/*
 * Reads payout library documents and stored payout lists through the JSON record forms, and builds
 * the embedded library once, each list rescaled, in a function-local static. Lookups scan a
 * library linearly in document order and return a pointer into that library;
 * lookup_builtin_payout_structure copies the entry out instead.
 */
#include "icm/payout_library.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

#include "icm/payout_list.h"

namespace veltraxin::icm {

Result<LibraryFile> parse_payout_library_json(std::string_view text) {
  return json::from_text<LibraryFile>(text);
}

Result<std::vector<double>> parse_f64_list_json(std::string_view text) {
  return json::from_text<std::vector<double>>(text);
}

namespace {

std::vector<LibraryEntry> load_builtin_payout_library() {
  auto file = parse_payout_library_json(builtin_payout_library_document());
  if (!file.ok()) {
    // The embedded document is part of the program, so a parse failure is treated as a broken
    // invariant and thrown rather than returned as an input error.
    throw InvariantError("embedded payout library JSON must parse — compile-time invariant");
  }
  std::vector<LibraryEntry> structures = std::move(file->structures);
  for (LibraryEntry& entry : structures) normalise_payout_percentages(entry.payouts_pct);
  return structures;
}

bool suits_buyin(const LibraryEntry& entry, std::optional<std::int64_t> buyin_cents) {
  // An entry without a buy-in suits every lookup; one with a buy-in needs the asked buy-in within
  // 0.8 to 1.2 times it, e.g. 1,000 cents accepts 800 through 1,200.
  if (!entry.buyin_cents) return true;
  if (!buyin_cents) return false;
  const double made_for = static_cast<double>(*entry.buyin_cents);
  const double asked = static_cast<double>(*buyin_cents);
  return 0.8 * made_for <= asked && asked <= 1.2 * made_for;
}

// A key whose ascending order is the total order: -NaN < -inf < ... < -0 < +0
// < ... < +inf < +NaN.
std::int64_t total_order_key(double value) {
  auto bits = std::bit_cast<std::int64_t>(value);
  // Negative doubles have the sign bit set and order backwards as integers; flipping the other 63
  // bits reverses their order while keeping them negative, so they stay below every non-negative
  // key.
  return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

}  // namespace

void sort_payouts_descending(std::vector<double>& payouts) {
  std::stable_sort(payouts.begin(), payouts.end(),
                   [](double a, double b) { return total_order_key(a) > total_order_key(b); });
}

std::span<const LibraryEntry> builtin_payout_library() {
  // Initialised on the first call and kept for the process, so the returned span stays valid after
  // the call.
  static const std::vector<LibraryEntry> library = load_builtin_payout_library();
  return library;
}

const LibraryEntry* find_payout_structure(std::span<const LibraryEntry> library,
                                          std::string_view site, std::string_view format,
                                          std::optional<std::int64_t> buyin_cents) {
  for (const LibraryEntry& entry : library) {
    if (entry.site == site && entry.format == format && suits_buyin(entry, buyin_cents)) {
      return &entry;
    }
  }
  return nullptr;
}

const LibraryEntry* find_builtin_payout_structure(std::string_view site, std::string_view format,
                                                  std::optional<std::int64_t> buyin_cents) {
  return find_payout_structure(builtin_payout_library(), site, format, buyin_cents);
}

std::optional<LibraryEntry> lookup_builtin_payout_structure(
    std::string_view site, std::string_view format, std::optional<std::int64_t> buyin_cents) {
  const LibraryEntry* entry = find_builtin_payout_structure(site, format, buyin_cents);
  if (!entry) return std::nullopt;
  return *entry;
}

}  // namespace veltraxin::icm
