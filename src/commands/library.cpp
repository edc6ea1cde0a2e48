/*
 * Turns finished solves into solve-library records and stores them, looks stored solves up by
 * fingerprint, lists and loads records, reports whether a solve can resume from a checkpoint, and
 * grades a solve's quality. Both save paths build the record through library_record_of, upsert it,
 * and then hand the summary the store answered to refresh_study_of, so the study gets the stored
 * id and fingerprint rather than the freshly built ones. save_solve_to_library stores the tree and
 * the strategy and EV maps as values; save_solve_texts_to_library stores them as written texts and
 * may reuse an exact fingerprint computed earlier.
 */
#include "commands/library.h"

#include <malloc.h>

#include <algorithm>

#include "core/log.h"
#include "core/uuid.h"
#include "domain/fingerprint.h"
#include "persistence/solve_library_store.h"
#include "persistence/solve_metadata_from_solve.h"
#include "persistence/study_store.h"

namespace veltraxin::commands {

namespace {
constexpr const char* kLogTarget = "veltraxin_lib::commands::solve";

// Counts only combos with a weight above zero, so {AA: 1.0, KK: 0.0, QQ: 0.5} gives 2; entries at
// zero or below are left out.
std::int64_t combos_in_range(const domain::PlayerRange& range) {
  return std::count_if(range.combos.begin(), range.combos.end(),
                       [](const auto& entry) { return entry.second > 0.0; });
}

}  // namespace

Result<persistence::SolveLibraryLookup> lookup_local_solve(persistence::Database& database,
                                                           const domain::SpotConfig& spot,
                                                           const domain::GameTree& tree,
                                                           const domain::PlayerRange& range_oop,
                                                           const domain::PlayerRange& range_ip) {
  // The exact fingerprint covers spot, tree and both ranges, the family fingerprint only the spot;
  // the store is given both to look records up by.
  VX_TRY(std::string exact, domain::compute_exact_fingerprint(spot, tree, range_oop, range_ip));
  VX_TRY(std::string family, domain::compute_family_fingerprint(spot));
  return persistence::lookup_library_records(database, exact, family);
}

Result<persistence::SolveLibraryPage> list_solve_library(
    persistence::Database& database,
    const std::optional<persistence::SolveLibraryListFilter>& filter) {
  // An absent filter lists with a default-constructed one.
  return persistence::list_library_records(database,
                                           filter.value_or(persistence::SolveLibraryListFilter{}));
}

Result<std::optional<persistence::SolveLibraryRecord>> load_local_solve_record(
    persistence::Database& database, std::string_view id) {
  return persistence::load_library_record_by_id(database, id);
}

std::optional<std::int64_t> check_solve_resumable(persistence::Database& database,
                                                  std::string_view config_hash) {
  // A load error is logged and answered like no checkpoint, so the caller gets nullopt in both
  // cases; otherwise the latest checkpoint's iteration is answered.
  auto checkpoint = persistence::load_latest_checkpoint(database, config_hash);
  if (!checkpoint.ok()) {
    VX_WARN(kLogTarget, "Error checking for checkpoint: {}", checkpoint.error().message);
    return std::nullopt;
  }
  if (!*checkpoint) return std::nullopt;
  return (*checkpoint)->iteration;
}

persistence::SolveQuality grade_library_quality(const solver::SolveState& state) {
  using persistence::SolveQuality;
  // Order matters: an error or zero iterations is Incomplete even when converged is set. A
  // converged solve is Converged except under the Experimental variant (Approximate); an
  // unconverged one is Approximate with a true exploitability and Noisy otherwise.
  if (state.iteration == 0 || state.error) return SolveQuality::Incomplete;
  if (state.converged) {
    return state.algorithm == solver::CfrVariant::Experimental ? SolveQuality::Approximate
                                                               : SolveQuality::Converged;
  }
  return state.is_true_exploitability ? SolveQuality::Approximate : SolveQuality::Noisy;
}

// Takes the OOP and IP range slots of the config in the same argument order lookup_local_solve
// uses.
Result<std::string> exact_fingerprint_of(const solver::SolveConfig& config) {
  return domain::compute_exact_fingerprint(config.spot, config.tree,
                                           config.ranges[domain::kOopRangeSlot],
                                           config.ranges[domain::kIpRangeSlot]);
}

namespace {

// A finished solve as a library record, its two maps left empty and its tree
// copied in only when asked.
Result<persistence::SolveLibraryRecord> library_record_of(
    const std::optional<std::string>& study_id, const std::optional<std::string>& study_name,
    const solver::SolveConfig& config, const solver::SolveState& state, bool with_tree,
    std::optional<std::string> exact_ahead = std::nullopt) {
  const domain::PlayerRange& range_oop = config.ranges[domain::kOopRangeSlot];
  const domain::PlayerRange& range_ip = config.ranges[domain::kIpRangeSlot];
  std::string exact;
  // A fingerprint computed ahead by the caller is taken as is, sparing a second pass over the
  // tree; it is not checked against the config.
  if (exact_ahead) {
    exact = std::move(*exact_ahead);
  } else {
    VX_TRY(exact, exact_fingerprint_of(config));
  }
  VX_TRY(std::string family, domain::compute_family_fingerprint(config.spot));

  persistence::SolveLibraryRecord record;
  persistence::SolveLibrarySummary& s = record.summary;
  // Both timestamps get the same instant and each call draws a fresh id; the save paths go on with
  // the store's answer, not with this record.
  s.created_at = s.updated_at = now_utc();
  s.id = new_uuid_v4();
  s.exact_fingerprint = exact;
  s.family_fingerprint = family;
  s.study_id = study_id;
  s.study_name = study_name;
  s.source_kind = persistence::LibrarySourceKind::SolvedLocal;
  s.sync_state = persistence::LibrarySyncState::LocalOnly;
  s.publish_state = persistence::LibraryPublishState::NotPublished;
  s.solve_status = persistence::LibrarySolveStatus::ExactLocal;
  s.final_exploitability = state.exploitability;
  s.is_true_exploitability = state.is_true_exploitability;
  s.exploitability_label = state.exploitability_label;
  // The library columns are signed; the counts keep their bits.
  s.iterations_completed = static_cast<std::int64_t>(state.iteration);
  s.total_iterations = static_cast<std::int64_t>(state.max_iterations);
  s.elapsed_ms = static_cast<std::int64_t>(state.elapsed_ms);
  // The nodes are keyed pairs; the terminal count scans their values for is_terminal.
  s.tree_node_count = static_cast<std::int64_t>(config.tree.nodes.size());
  s.tree_terminal_count = static_cast<std::int64_t>(
      std::count_if(config.tree.nodes.begin(), config.tree.nodes.end(),
                    [](const auto& node) { return node.second.is_terminal; }));
  s.oop_combo_count = combos_in_range(range_oop);
  s.ip_combo_count = combos_in_range(range_ip);
  s.runout_mode = state.runout_mode;
  s.runouts_total = state.runouts_total;
  s.runouts_used = state.runouts_used;
  s.runout_warning = state.warning;
  s.solve_quality = grade_library_quality(state);
  record.spot = config.spot;
  // Without the tree the record carries none; the texts path stores the tree as text instead.
  if (with_tree) record.tree = config.tree;
  record.range_oop = range_oop;
  record.range_ip = range_ip;
  record.state = state;
  return record;
}

// The stored record's study, if any, gets the solve's metadata; a failure is
// logged and does not fail the save.
void refresh_study_of(persistence::Database& database, std::string_view solve_id,
                      const persistence::SolveLibrarySummary& stored,
                      const solver::SolveConfig& config, const solver::SolveState& state) {
  const auto& stored_study = stored.study_id;
  // A record outside any study has nothing to refresh.
  if (!stored_study) return;
  auto metadata = persistence::build_solve_metadata(
      std::string(solve_id), stored.id, stored.exact_fingerprint,
      std::string(persistence::library_source_kind_text(stored.source_kind)),
      std::string(persistence::library_sync_state_text(stored.sync_state)), state, config.tree,
      config.ranges[domain::kOopRangeSlot], config.ranges[domain::kIpRangeSlot]);
  // A store error and an unknown study are both only warned about; the save has already succeeded
  // and its result is answered regardless.
  auto marked = persistence::mark_study_solved(database, *stored_study, metadata);
  if (!marked.ok()) {
    VX_WARN(kLogTarget, "Failed to persist canonical study solve metadata for {}: {}",
            *stored_study, marked.error().message);
  } else if (!*marked) {
    VX_WARN(kLogTarget, "Solved study not found during canonical update: {}", *stored_study);
  }
}

}  // namespace

Result<persistence::SolveLibraryRecord> save_solve_to_library(
    persistence::Database& database, std::string_view solve_id,
    const std::optional<std::string>& study_id, const std::optional<std::string>& study_name,
    const solver::SolveConfig& config, const solver::SolveState& state,
    const solver::StrategyMap& strategy, const solver::EVMap& ev) {
  // The tree is copied into the record here, and the strategy and EV maps are added after, since
  // library_record_of leaves them empty.
  VX_TRY(persistence::SolveLibraryRecord record,
         library_record_of(study_id, study_name, config, state, /*with_tree=*/true));
  record.strategy = strategy;
  record.ev = ev;
  // The study refresh runs only after the upsert succeeded, and it uses the stored summary.
  VX_TRY(auto stored, persistence::upsert_library_record(database, record));
  refresh_study_of(database, solve_id, stored.summary, config, state);
  return stored;
}

Result<persistence::SolveLibrarySummary> save_solve_texts_to_library(
    persistence::Database& database, std::string_view solve_id,
    const std::optional<std::string>& study_id, const std::optional<std::string>& study_name,
    const solver::SolveConfig& config, const solver::SolveState& state,
    std::shared_ptr<const std::string> tree_text, const solver::SolveResultTexts& texts,
    std::optional<std::string> exact_fingerprint) {
  VX_TRY(persistence::SolveLibraryRecord record,
         library_record_of(study_id, study_name, config, state, /*with_tree=*/false,
                           std::move(exact_fingerprint)));
  // With no tree text given, the tree is written to JSON once here; the record itself holds no
  // tree.
  if (!tree_text) {
    tree_text = std::make_shared<const std::string>(domain::write_game_tree_json(config.tree));
  }
  // The exact fingerprint writes the tree node by node through small values;
  // hand the pages they freed back before SQLite assembles a row of hundreds
  // of megabytes.
  malloc_trim(0);
  // This upsert answers only the summary, which is what both the study refresh and the caller
  // receive.
  VX_TRY(auto stored,
         persistence::upsert_library_record_texts(database, record, tree_text, texts));
  refresh_study_of(database, solve_id, stored, config, state);
  return stored;
}

}  // namespace veltraxin::commands
