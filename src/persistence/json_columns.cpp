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
  auto tags = parse_string_list_json(text);
  if (!tags.ok()) return {};
  return std::move(*tags);
}

}  // namespace veltraxin::persistence
