#include "persistence/imported_hand_scan.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "persistence/imported_hand_store.h"

namespace veltraxin::persistence {

namespace {

constexpr std::string_view kAllHands =
    "SELECT hand_json FROM imported_hands ORDER BY played_at DESC, created_at DESC";
constexpr std::string_view kTournamentHands =
    "SELECT hand_json FROM imported_hands WHERE tournament_id = ?1 ORDER BY played_at DESC, "
    "created_at DESC";

}  // namespace

HandScanQuery all_imported_hands_query() {
  return HandScanQuery{kAllHands, {}};
}

HandScanQuery tournament_hands_query(std::string_view tournament_id) {
  return HandScanQuery{kTournamentHands, {sql_text(std::string(tournament_id))}};
}

Result<std::size_t> stored_pages_bytes(Database& database) {
  return database.with_connection([](sqlite3* connection) -> Result<std::size_t> {
    VX_TRY(Statement statement,
           Statement::prepare(connection,
                              "SELECT page_count * page_size FROM pragma_page_count(), "
                              "pragma_page_size()"));
    VX_TRY(bool row, statement.step());
    if (!row) return std::size_t{0};
    VX_TRY(std::int64_t bytes, statement.int64(0));
    return static_cast<std::size_t>(std::max<std::int64_t>(bytes, 0));
  });
}

bool read_hand_rows(Statement& statement, std::size_t limit, HandRowBatch& batch) {
  batch.texts.reserve(limit);
  while (batch.texts.size() < limit) {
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
