#pragma once
// The JSON text of records kept in TEXT columns, and the whole-document
// parsers that read it back. Each parser reads one document: whitespace may
// follow it, anything else is "trailing characters". The messages are those
// of the JSON core, with their positions.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "domain/game_tree.h"
#include "domain/range.h"
#include "domain/spot.h"

namespace veltraxin::persistence {

// The three small parsers of stored lists and settings.
Result<std::vector<std::string>> parse_string_list_json(std::string_view text);
Result<bool> parse_json_bool(std::string_view text);
Result<std::uint64_t> parse_json_u64(std::string_view text);

// A list of texts as a compact JSON array ("[]" when empty).
std::string write_string_list_json(const std::vector<std::string>& items);

// A tags column: an unreadable text gives no tags rather than an unreadable row.
std::vector<std::string> decode_tags_column(std::string_view text);

std::string spot_column_text(const domain::SpotConfig& spot);
std::string tree_column_text(const domain::GameTree& tree);
std::string range_column_text(const domain::PlayerRange& range);

Result<domain::SpotConfig> parse_spot_column(std::string_view text);
Result<domain::GameTree> parse_tree_column(std::string_view text);
Result<domain::PlayerRange> parse_range_column(std::string_view text);

}  // namespace veltraxin::persistence
