#pragma once
// Bodies of the local solve library commands, and the save of a finished
// solve into the library. The command table decodes their arguments and
// encodes their results.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "domain/game_tree.h"
#include "domain/range.h"
#include "domain/spot.h"
#include "persistence/db.h"
#include "persistence/solve_library_record.h"
#include "solver/solve_config.h"
#include "solver/solve_results.h"
#include "solver/solve_state.h"

namespace veltraxin::commands {

// The record stored under the spot's exact fingerprint and up to five newer
// records of the same spot solved with other trees or ranges.
Result<persistence::SolveLibraryLookup> lookup_local_solve(persistence::Database& database,
                                                           const domain::SpotConfig& spot,
                                                           const domain::GameTree& tree,
                                                           const domain::PlayerRange& range_oop,
                                                           const domain::PlayerRange& range_ip);

// One page of summaries, newest first; no filter lists the first 50.
Result<persistence::SolveLibraryPage> list_solve_library(
    persistence::Database& database,
    const std::optional<persistence::SolveLibraryListFilter>& filter);

// The full record with that id, or none.
Result<std::optional<persistence::SolveLibraryRecord>> load_local_solve_record(
    persistence::Database& database, std::string_view id);

// The iteration of the newest stored checkpoint of a configuration hash, or
// none. A store failure is logged and answered as none: the page only asks
// whether it can offer a resume.
std::optional<std::int64_t> check_solve_resumable(persistence::Database& database,
                                                  std::string_view config_hash);

// The library grade of a finished solve: Incomplete without an iteration or
// with an error; Converged when it converged (Approximate for the
// experimental algorithm); otherwise Approximate with a true exploitability
// figure and Noisy with the average-regret proxy.
persistence::SolveQuality grade_library_quality(const solver::SolveState& state);

// Stores a finished solve as the library record of its exact fingerprint
// (merged with a stored record of the same fingerprint) and, when the stored
// record belongs to a study, refreshes that study's solve metadata. A failed
// study update is logged and does not fail the save.
Result<persistence::SolveLibraryRecord> save_solve_to_library(
    persistence::Database& database, std::string_view solve_id,
    const std::optional<std::string>& study_id, const std::optional<std::string>& study_name,
    const solver::SolveConfig& config, const solver::SolveState& state,
    const solver::StrategyMap& strategy, const solver::EVMap& ev);

// The same for a solve whose tree and maps come as their JSON text (a
// finished run's; the tree's text is the one its `solves` row took, or written
// here when null): stored as they are, nothing parsed back; answers the stored
// row's summary. `exact_fingerprint`, when given, is the config's exact
// fingerprint worked out ahead (it depends only on the spot, tree and ranges).
Result<persistence::SolveLibrarySummary> save_solve_texts_to_library(
    persistence::Database& database, std::string_view solve_id,
    const std::optional<std::string>& study_id, const std::optional<std::string>& study_name,
    const solver::SolveConfig& config, const solver::SolveState& state,
    std::shared_ptr<const std::string> tree_text, const solver::SolveResultTexts& texts,
    std::optional<std::string> exact_fingerprint = std::nullopt);

// The exact fingerprint of a solve's input, as the library record takes it.
Result<std::string> exact_fingerprint_of(const solver::SolveConfig& config);

}  // namespace veltraxin::commands
