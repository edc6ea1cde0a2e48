#include "commands/hands.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "hand_history/hand_file.h"
#include "hand_history/import_files.h"
#include "json/messages.h"
#include "persistence/imported_hand_scan.h"

namespace veltraxin::commands {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kManualSource = "manual_text";
}  // namespace

Result<std::string> list_imported_hands(persistence::Database& db) {
  // The answer is about as long as the stored JSON. Reserving the pages that
  // hold it lets a history of hundreds of megabytes be written without being
  // copied as it grows; the room it does not fill is never touched, so it
  // costs address space, not memory.
  VX_TRY(std::size_t room, persistence::stored_pages_bytes(db));
  std::string answer;
  answer.reserve(room + 2);
  answer += '[';
  VX_CHECK(persistence::scan_imported_hands(
      db, persistence::all_imported_hands_query(), hand_history::write_imported_hand_json,
      [&](const hand_history::ImportedHand&, const std::string& hand_json) -> Status {
        if (answer.size() > 1) answer += ',';
        answer += hand_json;
        return {};
      }));
  answer += ']';
  return answer;
}

Status import_hand_history_text(persistence::Database& db, std::string input,
                                std::optional<std::string> source_name, ImportSink& sink) {
  // The name is quoted back in every failure entry: the page's own text, cut
  // short like any other quoted value.
  std::vector<ImportItem> items;
  items.push_back(
      ImportItem{source_name ? json::clip_quoted_value(*source_name) : std::string(kManualSource),
                 std::move(input)});
  return import_hand_history_texts(db, items, sink);
}

Status import_hand_history_file(persistence::Database& db, const std::string& path,
                                ImportSink& sink) {
  auto text = hand_history::read_hand_history_file(path);
  if (!text) {
    return make_error(
        fmt::format("Could not read hand-history file '{}': {}", json::clip_quoted_value(path),
                    text.error().message));
  }
  std::vector<ImportItem> items;
  items.push_back(ImportItem{path, std::move(*text)});
  return import_hand_history_texts(db, items, sink);
}

Status import_hand_history_folder(persistence::Database& db, const std::string& path,
                                  ImportSink& sink) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  if (ec || !fs::exists(status)) {
    return make_error(fmt::format("Folder does not exist: {}", json::clip_quoted_value(path)));
  }
  VX_TRY(auto files, hand_history::collect_hand_history_files(path));

  // An unreadable file costs only itself: it is reported and the rest are
  // still read and imported.
  HandImport import(db, sink);
  for (const fs::path& file : files) {
    auto text = hand_history::read_hand_history_file(file);
    if (!text) {
      sink.unreadable_file(
          HandParseFailure{hand_history::path_text(file), std::nullopt, std::nullopt,
                           fmt::format("Could not read file: {}", text.error().message), ""});
      continue;
    }
    VX_CHECK(import.add(ImportItem{hand_history::path_text(file), std::move(*text)}));
  }
  return import.finish();
}

Result<ImportSummary> import_hand_history_folder(persistence::Database& db,
                                                 const std::string& path) {
  ImportSummaryRecords records;
  VX_CHECK(import_hand_history_folder(db, path, records));
  return std::move(records).take_summary();
}

}  // namespace veltraxin::commands
