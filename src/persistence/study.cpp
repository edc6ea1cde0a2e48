/*
 * Converts snapshot triggers to and from the names stored in the trigger_kind column.
 */
#include "persistence/study.h"

namespace veltraxin::persistence {

std::string_view snapshot_trigger_name(SnapshotTrigger trigger) {
  switch (trigger) {
    case SnapshotTrigger::AutoBeforeSolve:
      return "auto_before_solve";
    case SnapshotTrigger::AutoBeforeRestore:
      return "auto_before_restore";
    case SnapshotTrigger::Manual:
      // Manual falls through to the shared return below, which is also reached by any value
      // outside the enumerators.
      break;
  }
  return "manual";
}

SnapshotTrigger snapshot_trigger_from_name(std::string_view name) {
  if (name == "auto_before_solve") return SnapshotTrigger::AutoBeforeSolve;
  if (name == "auto_before_restore") return SnapshotTrigger::AutoBeforeRestore;
  return SnapshotTrigger::Manual;
}

}  // namespace veltraxin::persistence
