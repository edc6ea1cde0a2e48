#pragma once
// Studies and their snapshots (`studies`, `study_snapshots`). Deleting a study
// removes its snapshots through the schema's cascade; its solve rows and
// library records stay.
//
// Stored JSON is read tolerantly: a spot, tree, range or metadata text that
// does not decode reads as absent and tags that do not decode read as no
// tags, so one damaged cell never hides a whole study. Only a missing or
// wrongly typed required column fails a row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "persistence/db.h"
#include "persistence/statement.h"
#include "persistence/study.h"

namespace veltraxin::persistence {

// Column decoders: the decoded value, or none when the text does not decode.
std::optional<domain::SpotConfig> decode_study_spot_column(std::string_view text);
std::optional<domain::GameTree> decode_study_tree_column(std::string_view text);
std::optional<domain::PlayerRange> decode_study_ranges_column(std::string_view text);
std::optional<SolveMetadata> decode_study_metadata_column(std::string_view text);

// One `study_snapshots` row in the snapshot select order.
Result<StudySnapshot> read_study_snapshot_row(const Statement& row);

Result<std::optional<Study>> load_study(Database& database, std::string_view id);
Result<std::vector<Study>> load_all_studies(Database& database);
Status insert_study_row(Database& database, const Study& study);
// Rewrites every column but `created_at`.
Status update_study_row(Database& database, const Study& study);
// Stamps `updated_at`, sets `is_solved` and the metadata; false when no study
// has the id.
Result<bool> mark_study_solved(Database& database, std::string_view id,
                               const SolveMetadata& metadata);
Result<std::int64_t> delete_study_row(Database& database, std::string_view id);

Result<std::optional<StudySnapshot>> load_study_snapshot(Database& database, std::string_view id);
// Newest first.
Result<std::vector<StudySnapshot>> load_study_snapshots(Database& database,
                                                        std::string_view study_id);
Status insert_study_snapshot(Database& database, const StudySnapshot& snapshot);
Result<std::int64_t> delete_study_snapshot_row(Database& database, std::string_view id);

}  // namespace veltraxin::persistence
