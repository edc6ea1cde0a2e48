/*
 * Converts records to and from the JSON text kept in TEXT columns, using the project's JSON record
 * layer and the domain's writers and parsers. Parsers pass on their reader's error, except
 * decode_tags_column, which turns any failure into an empty list. The spot and range writers
 * return an empty string when they fail; the tree writer returns its text directly.
 */
#include "persistence/json_columns.h"

#include "json/record.h"

namespace veltraxin::persistence {

Result<std::vector<std::string>> parse_string_list_json(std::string_view text) {
  return json::from_text<std::vector<std::string>>(text);
}

Result<bool> parse_json_bool(std::string_view text) {
  return json::from_text<bool>(text);
}

Result<std::uint64_t> parse_json_u64(std::string_view text) {
  return json::from_text<std::uint64_t>(text);
}

std::string write_string_list_json(const std::vector<std::string>& items) {
  return json::to_text(items);
}

std::vector<std::string> decode_tags_column(std::string_view text) {
  // For text that is not a JSON list of strings, such as "oops", the result is {} instead of an
  // error.
  auto tags = parse_string_list_json(text);
  if (!tags.ok()) return {};
  return std::move(*tags);
}

}  // namespace veltraxin::persistence

namespace veltraxin::persistence {

// A writer that fails leaves the empty text in the column: the row is still
// stored, and reading it back treats the column as undecodable.
std::string spot_column_text(const domain::SpotConfig& spot) {
  auto text = domain::write_spot_config_json(spot);
  return text.ok() ? std::move(*text) : std::string();
}

std::string tree_column_text(const domain::GameTree& tree) {
  // write_game_tree_json returns its text directly rather than a Result, so no empty-text fallback
  // is needed here.
  return domain::write_game_tree_json(tree);
}

std::string range_column_text(const domain::PlayerRange& range) {
  // As with spot_column_text, a failing writer leaves an empty string in the column.
  auto text = domain::write_player_range_json(range);
  return text.ok() ? std::move(*text) : std::string();
}

Result<domain::SpotConfig> parse_spot_column(std::string_view text) {
  return domain::parse_spot_config_json(text);
}

Result<domain::GameTree> parse_tree_column(std::string_view text) {
  return domain::parse_game_tree_json(text);
}

Result<domain::PlayerRange> parse_range_column(std::string_view text) {
  return domain::parse_player_range_json(text);
}

}  // namespace veltraxin::persistence
