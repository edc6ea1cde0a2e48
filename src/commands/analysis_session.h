#pragma once
// The hand analyses started since launch: per imported hand, the status cell
// its worker writes and the cancel flag the page raises. An entry stays after
// its analysis ends, until a new analysis of the same hand replaces it.
//
// Lock order: the session lock, then a hand's status lock; never the other
// way. Workers take only their status lock, briefly. No database work and no
// solving happens under the session lock.

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "analysis/analysis_records.h"
#include "commands/poisonable_lock.h"

namespace veltraxin::commands {

using AnalysisStatusCell = PoisonableLock<analysis::AnalysisStatus>;
using AnalysisCancelFlag = std::atomic<bool>;

struct AnalysisEntry {
  std::shared_ptr<AnalysisStatusCell> status;
  std::shared_ptr<AnalysisCancelFlag> cancel;
};

struct AnalysisSessionState {
  PoisonableLock<std::map<std::string, AnalysisEntry, std::less<>>> entries;  // the session lock
};

}  // namespace veltraxin::commands
