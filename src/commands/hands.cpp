#include "commands/hands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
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

// The list's answer is about as long as the hands' stored JSON: hundreds of
// megabytes for a long history. Grown as it fills, it would be copied over
// and over, and the middle-sized buffers it let go would stay in the
// allocator's heap; so it is reserved once, up front, for what the stored
// hands project, with an eighth to spare. The projection counts the hands
// and samples their JSON, and never looks at the rest of the database file
// (solve checkpoints, the library, free pages), so what the list reserves
// follows its hands alone. The sample is a few hundred hands, and one very
// long hand among them (a chat line of megabytes) projects a history
// hundreds of times its size; the database's pages hold every hand's JSON,
// so the reserve never asks for more than they do.
std::size_t with_margin(std::size_t bytes) {
  return bytes + bytes / 8;
}

// A sampled hand stands for hundreds, so a few very long ones in the sample
// carry its mean far past its median: a mean over twice the median is taken
// for twice the median, and the answer grows for the long hands as it meets
// them. Ordinary hands of a history keep their mean well under that.
std::size_t first_room(const persistence::StoredHandsSize& stored) {
  const std::size_t typical = std::min(stored.mean_json_bytes, 2 * stored.median_json_bytes);
  // Each hand with its comma, and the two brackets.
  const std::size_t projected = with_margin(stored.hands * (typical + 1));
  return std::min(projected, stored.pages_bytes) + 2;
}

// Should the hands run longer than the room, the answer grows by half its
// room (or to the hand that does not fit, where that is more). Its growth
// follows what it holds: a projection from the hands written so far would
// take the first hands listed, the latest played, for the whole history,
// and a few very long ones would have it ask for a hundred times its size.
// By half, the answer is copied a few times over in all, and while it moves
// the old room and the new hold at most two and a half times the answer.
std::size_t answer_room(std::size_t capacity, std::size_t needed) {
  return std::max(needed, capacity + capacity / 2);
}

// Moves the answer into exactly `room` bytes. std::string::reserve would take
// at least twice the room it has, whatever it is asked for; a string reserved
// from empty takes what it is asked.
void grow_to(std::string& answer, std::size_t room) {
  std::string grown;
  grown.reserve(room);
  grown += answer;
  answer.swap(grown);
}

}  // namespace

Result<std::string> list_imported_hands(persistence::Database& db) {
  VX_TRY(persistence::StoredHandsSize stored, persistence::stored_hands_size(db));
  std::string answer;
  answer.reserve(first_room(stored));
  answer += '[';
  VX_CHECK(persistence::scan_imported_hands(
      db, persistence::all_imported_hands_query(), hand_history::write_imported_hand_json,
      [&](const hand_history::ImportedHand&, const std::string& hand_json) -> Status {
        // A comma before the hand, and room for the closing bracket after it.
        const std::size_t needed = answer.size() + 1 + hand_json.size() + 1;
        if (needed > answer.capacity()) grow_to(answer, answer_room(answer.capacity(), needed));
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
