#pragma once
// Bodies of the page's range commands: the page edits a 13 x 13 matrix of
// hand classes, the solver works on a weight per combo. The editing commands
// have no errors of their own: texts that are no card or no combo are skipped
// or change nothing. Only an imported range is refused for a label that names
// no hand.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "domain/board.h"
#include "domain/range.h"
#include "json/record.h"

namespace veltraxin::commands {

// [class label, weight] pairs as the page sends them ("AKs", 0.5); read
// with domain::ClassWeightPairsKind.
using ClassWeights = domain::ClassWeightPairs;

struct RangeResult {
  domain::PlayerRange range;
  std::uint64_t combo_count = 0;  // combos with weight above 0

  bool operator==(const RangeResult&) const = default;
};

// Every combo of two available cards gets its class's weight (clamped to
// 0..1, the last pair of a class winning); weight 0 leaves it out.
RangeResult create_range(const ClassWeights& matrix_weights,
                         const std::vector<std::string>& available_cards);

// Sets min(weight, 1) for the combo, or removes it for a weight of 0 or
// below (or not a number). A key that is no combo changes nothing.
domain::PlayerRange update_combo_weight(domain::PlayerRange range, const std::string& combo_key,
                                        double weight);

// Drops the combos that share a card with the board, and keys that are no combo.
domain::PlayerRange remove_blocked_combos(domain::PlayerRange range,
                                          const std::vector<std::string>& board_cards);

// The number of distinct real combos with weight above 0 that the board
// leaves possible: keys naming no combo, or one card twice, count for nothing.
std::uint64_t count_live_combos(const domain::PlayerRange& range, const domain::Board& board);

}  // namespace veltraxin::commands

namespace veltraxin::commands {

// A range from JSON text ({"combos":{...}}): none when the text is no range.
// A label that is no combo fails with "invalid combo label: {}"; weights are
// kept as update_combo_weight keeps them (at most 1, entries of 0 or below
// dropped).
Result<std::optional<domain::PlayerRange>> import_range_json(std::string_view text);

// The range as compact JSON text ({"combos":{...}}), as the page saves it;
// the empty text should writing fail.
std::string export_range_json(const domain::PlayerRange& range);

}  // namespace veltraxin::commands

namespace veltraxin::json {

template <>
struct RecordForm<commands::RangeResult> {
  using R = commands::RangeResult;
  static constexpr std::string_view name = "RangeResult";
  static constexpr auto fields =
      std::make_tuple(required("range", &R::range), required("combo_count", &R::combo_count));
};

}  // namespace veltraxin::json
