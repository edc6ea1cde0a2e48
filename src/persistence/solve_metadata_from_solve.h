#pragma once
// The account of a finished solve that a study keeps, built from the solve's
// final state and the library record it was saved as.
#include <string>

#include "domain/game_tree.h"
#include "domain/range.h"
#include "persistence/study.h"
#include "solver/solve_state.h"

namespace veltraxin::persistence {

// `started_at` and `completed_at` are both the moment this runs (read once):
// they record when the study's account was refreshed, not when the solve
// began. Combo counts take only weights strictly above 0 (0, negative and NaN
// weights are not in the range).
SolveMetadata build_solve_metadata(const std::string& solve_id,
                                   const std::string& library_record_id,
                                   const std::string& exact_fingerprint,
                                   const std::string& source_kind, const std::string& sync_state,
                                   const solver::SolveState& state, const domain::GameTree& tree,
                                   const domain::PlayerRange& oop_range,
                                   const domain::PlayerRange& ip_range);

}  // namespace veltraxin::persistence
