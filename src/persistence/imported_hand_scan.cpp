#include "persistence/imported_hand_scan.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "persistence/imported_hand_store.h"

namespace veltraxin::persistence {

namespace {

constexpr std::string_view kAllHands =
    "SELECT hand_json FROM imported_hands ORDER BY played_at DESC, created_at DESC";
constexpr std::string_view kTournamentHands =
    "SELECT hand_json FROM imported_hands WHERE tournament_id = ?1 ORDER BY played_at DESC, "
    "created_at DESC";
constexpr std::string_view kCountHands = "SELECT count(*) FROM imported_hands";
// The sampled rowids come from a scan of the smallest index, so only the
// sampled rows of the table are read: a plain WHERE on the table would walk
// every row's pages.
constexpr std::string_view kSampleJsonBytes =
    "SELECT length(CAST(hand_json AS BLOB)) FROM imported_hands WHERE rowid IN "
    "(SELECT rowid FROM imported_hands WHERE rowid % ?1 = 0)";
constexpr std::size_t kSizeSample = 256;
constexpr std::string_view kPagesBytes =
    "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()";

// The one integer a query answers (a count, a size); 0 without a row.
Result<std::size_t> single_integer(sqlite3* connection, std::string_view sql) {
  VX_TRY(Statement statement, Statement::prepare(connection, sql));
  VX_TRY(bool row, statement.step());
  if (!row) return std::size_t{0};
  VX_TRY(std::int64_t value, statement.int64(0));
  return static_cast<std::size_t>(std::max<std::int64_t>(value, 0));
}

}  // namespace

HandScanQuery all_imported_hands_query() {
  return HandScanQuery{kAllHands, {}};
}

HandScanQuery tournament_hands_query(std::string_view tournament_id) {
  return HandScanQuery{kTournamentHands, {sql_text(std::string(tournament_id))}};
}

Result<StoredHandsSize> stored_hands_size(Database& database) {
  return database.with_connection([](sqlite3* connection) -> Result<StoredHandsSize> {
    StoredHandsSize size;
    VX_TRY(size.hands, single_integer(connection, kCountHands));
    if (size.hands == 0) return size;
    VX_TRY(size.pages_bytes, single_integer(connection, kPagesBytes));
    // Hands are stored in the order they were imported, so rows spread over
    // the rowids stand for the whole history, where the first hands listed
    // are only its latest days.
    const auto every =
        static_cast<std::int64_t>(std::max<std::size_t>(size.hands / kSizeSample, 1));
    VX_TRY(Statement sample, Statement::prepare(connection, kSampleJsonBytes));
    VX_CHECK(sample.bind_all({SqlValue(every)}));
    std::vector<std::size_t> lengths;
    lengths.reserve(kSizeSample + 1);
    for (;;) {
      VX_TRY(bool row, sample.step());
      if (!row) break;
      VX_TRY(std::int64_t length, sample.int64(0));
      lengths.push_back(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)));
    }
    // None when no rowid of the sample is left (hands deleted in between).
    if (lengths.empty()) return size;
    std::size_t total = 0;
    for (std::size_t length : lengths) total += length;
    size.mean_json_bytes = total / lengths.size();
    auto middle = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
    std::nth_element(lengths.begin(), middle, lengths.end());
    size.median_json_bytes = *middle;
    return size;
  });
}

bool read_hand_rows(Statement& statement, std::size_t row_limit, std::size_t byte_limit,
                    HandRowBatch& batch) {
  batch.texts.reserve(row_limit);
  while (batch.texts.size() < row_limit && batch.bytes <= byte_limit) {
    auto row = statement.step();
    if (!row) {
      batch.read_error = std::move(row).error();
      return false;
    }
    if (!*row) return false;
    auto text = statement.text(0);
    if (!text) {
      batch.read_error = std::move(text).error();
      return false;
    }
    batch.bytes += text->size();
    batch.texts.push_back(std::move(*text));
  }
  return true;
}

Result<hand_history::ImportedHand> decode_stored_hand(std::string_view text) {
  auto hand = hand_history::parse_imported_hand_json(text);
  if (!hand.ok()) return wrap_hand_json_error(hand.error());
  return std::move(*hand);
}

}  // namespace veltraxin::persistence
