#pragma once
// The JSON forms of studies, snapshots and solve metadata: written with every
// key in declaration order (none as null, date-times ending in Z), and read
// from an object or from the positional array form.

#include <string>
#include <string_view>

#include "core/result.h"
#include "persistence/study.h"

namespace veltraxin::persistence {

void write_study_json(std::string& out, const Study& study);
void write_study_snapshot_json(std::string& out, const StudySnapshot& snapshot);
void write_snapshot_trigger_json(std::string& out, SnapshotTrigger trigger);
void write_solve_metadata_json(std::string& out, const SolveMetadata& metadata);

std::string study_json(const Study& study);
std::string study_snapshot_json(const StudySnapshot& snapshot);
std::string solve_metadata_json(const SolveMetadata& metadata);
// The result of `create_study`: {"study": ...}.
std::string write_study_wrapper_json(const Study& study);

// A whole stored document (the `solve_metadata_json` column).
Result<SolveMetadata> parse_solve_metadata_json(std::string_view text);

}  // namespace veltraxin::persistence
