#pragma once
// Study and snapshot commands. A study is the user's saved working set for
// one spot; a snapshot is a frozen copy of a study's content with a label
// and the reason it was taken. Restoring a snapshot first snapshots the
// study as it stands, so a restore can itself be undone.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "persistence/db.h"
#include "persistence/study.h"
#include "persistence/study_store.h"

namespace veltraxin::commands {

// A snapshot of `study`'s present content, with a new id and the current time.
persistence::StudySnapshot build_study_snapshot(const persistence::Study& study, std::string label,
                                                persistence::SnapshotTrigger trigger);

Result<persistence::Study> create_study(persistence::Database& db, const persistence::Study& study);
Status update_study(persistence::Database& db, const persistence::Study& study);
Result<std::uint64_t> delete_study(persistence::Database& db, const std::string& id);
Result<std::optional<persistence::Study>> get_study(persistence::Database& db,
                                                    const std::string& id);

Result<std::vector<persistence::StudySnapshot>> list_snapshots(persistence::Database& db,
                                                               const std::string& study_id);
Result<persistence::StudySnapshot> create_snapshot(persistence::Database& db,
                                                   const std::string& study_id,
                                                   const std::string& label,
                                                   const std::string& trigger);
Result<std::uint64_t> delete_snapshot(persistence::Database& db, const std::string& id);
Result<persistence::Study> restore_snapshot(persistence::Database& db, const std::string& id);

}  // namespace veltraxin::commands
