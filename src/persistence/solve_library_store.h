#pragma once
// The solve library store: the statements over `solve_library` and the three
// drivers that combine them (list with a filter, lookup of a spot with its
// relatives, upsert with the merge rules). Each statement is one store
// operation under its own hold of the Database lock; a driver's sequence of
// statements is not atomic.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "persistence/db.h"
#include "persistence/solve_library_record.h"
#include "persistence/statement.h"

namespace veltraxin::persistence {

// The 40 columns of a full row and the 32 of a summary, in select-list order.
extern const std::string_view kLibraryFullColumns;
extern const std::string_view kLibrarySummaryColumns;

// Row readers, reading the columns by position.
Result<SolveLibrarySummary> read_library_summary_row(const Statement& row);
Result<SolveLibraryRecord> read_library_record_row(const Statement& row);

Result<std::optional<SolveLibraryRecord>> load_library_record_by_id(Database& database,
                                                                    std::string_view id);
Result<std::optional<SolveLibraryRecord>> load_library_record_by_fingerprint(
    Database& database, std::string_view exact_fingerprint);
Result<std::optional<SolveLibrarySummary>> load_library_summary_by_fingerprint(
    Database& database, std::string_view exact_fingerprint);
Result<std::vector<SolveLibrarySummary>> load_related_library_summaries(
    Database& database, std::string_view family_fingerprint, std::string_view exact_fingerprint,
    std::int64_t limit);

// "SELECT COUNT(*) FROM solve_library WHERE 1=1" + `clause`, with `values`
// bound to ?1, ?2, ...
Result<std::int64_t> count_library_records(Database& database, std::string_view clause,
                                           const std::vector<SqlValue>& values);
// Runs the page statement `sql`: `values`, then the limit and the offset.
Result<std::vector<SolveLibrarySummary>> query_library_summaries(
    Database& database, std::string_view sql, const std::vector<SqlValue>& values,
    std::int64_t limit, std::int64_t offset);

// Inserts the row, or updates every column but id, the two fingerprints and
// created_at of the row with the same exact fingerprint.
Status upsert_library_row(Database& database, const SolveLibraryRecord& record);

// The filter clauses in their fixed order (quality, runout mode, study,
// search), numbered from ?1, with the values they bind. Every value is bound;
// only the clause skeletons are text.
struct LibraryListClause {
  std::string clause;
  std::vector<SqlValue> values;
};
LibraryListClause build_library_list_clause(const SolveLibraryListFilter& filter);

inline constexpr std::uint32_t kDefaultLibraryPageSize = 50;
inline constexpr std::uint32_t kMaxLibraryPageSize = 500;

Result<SolveLibraryPage> list_library_records(Database& database,
                                              const SolveLibraryListFilter& filter);

inline constexpr std::int64_t kRelatedLibraryLimit = 5;

Result<SolveLibraryLookup> lookup_library_records(Database& database,
                                                  std::string_view exact_fingerprint,
                                                  std::string_view family_fingerprint);

// Merges `record` with the row stored under its exact fingerprint (keeping the
// stored id, created_at, study, tags and remote information where the new
// record has none), writes it and answers the row as stored. A record that
// graded Incomplete (no iteration ran, or the run failed) does not replace a
// stored record of better quality: the stored one is kept and answered.
Result<SolveLibraryRecord> upsert_library_record(Database& database,
                                                 const SolveLibraryRecord& record);

// The same for a finished solve whose tree and whose strategy and EV maps
// come as their JSON text (the record's own tree and maps are not read; a
// runout tree and its maps are too big to copy or write twice): the texts are
// stored as they are, nothing is parsed back, and the summary of the row as
// stored (or of the stored row kept) is answered.
Result<SolveLibrarySummary> upsert_library_record_texts(
    Database& database, const SolveLibraryRecord& record,
    const std::shared_ptr<const std::string>& tree_text, const solver::SolveResultTexts& texts);

Result<std::optional<SolveCheckpoint>> load_latest_checkpoint(Database& database,
                                                              std::string_view config_hash);

}  // namespace veltraxin::persistence
