#pragma once
// The per-decision villain range overrides (`hand_range_overrides`): one row
// per (imported hand, decision index). The range is kept as the caller's JSON
// text and never parsed here; decoding it is the caller's affair.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "persistence/db.h"
#include "persistence/statement.h"

namespace veltraxin::persistence {

struct RangeOverrideRow {
  std::string imported_hand_id;
  std::int64_t decision_index = 0;
  std::optional<std::string> villain_position;
  std::string range_json;  // undecoded
  Timestamp updated_at{};

  bool operator==(const RangeOverrideRow&) const = default;
};

// Columns: imported_hand_id, decision_index, villain_position, range_json,
// updated_at. An `updated_at` that does not parse reads as now.
Result<RangeOverrideRow> read_range_override_row(const Statement& row);

Result<std::optional<RangeOverrideRow>> load_range_override(Database& database,
                                                            std::string_view imported_hand_id,
                                                            std::int64_t decision_index);

// Ascending decision index.
Result<std::vector<RangeOverrideRow>> load_range_overrides_for_hand(
    Database& database, std::string_view imported_hand_id);

// INSERT OR REPLACE: a second write for the same decision replaces every
// column, an absent villain position included.
Status upsert_range_override_row(Database& database, const RangeOverrideRow& row);

// Deleting a decision without an override succeeds and changes nothing.
Status delete_range_override_row(Database& database, std::string_view imported_hand_id,
                                 std::int64_t decision_index);

}  // namespace veltraxin::persistence
