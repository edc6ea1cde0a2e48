#include "commands/solve.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <future>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "commands/library.h"
#include "commands/range.h"
#include "commands/solve_run.h"
#include "core/log.h"
#include "core/uuid.h"
#include "domain/game_tree.h"
#include "domain/tree_builder.h"
#include "json/record.h"
#include "json/writer.h"
#include "persistence/solve_metadata_from_solve.h"
#include "persistence/solve_store.h"
#include "persistence/study_store.h"
#include "solver/engine/api.h"
#include "solver/engine/solver_engine.h"
#include "solver/solve_size.h"

namespace veltraxin::commands {
namespace {

namespace engine = solver::engine;

constexpr const char* kLogTarget = "veltraxin_lib::commands::solve";

// A board from the page must hold real cards, each at most once; the
// evaluator and the runout builder index tables by card.
Status check_board(const domain::Board& board, std::string_view where) {
  std::uint64_t seen = 0;
  for (const domain::Card& card : board.cards) {
    if (!domain::is_valid_card(card)) {
      return make_error(
          fmt::format("Invalid card on the {} board: rank {} suit {} (rank must be 2-14, suit 0-3)",
                      where, card.rank, card.suit));
    }
    if (seen & domain::card_bit(card)) {
      return make_error(
          fmt::format("Card {} appears twice on the {} board", domain::format_card(card), where));
    }
    seen |= domain::card_bit(card);
  }
  return {};
}

Status check_cards(const solver::SolveConfig& config) {
  VX_CHECK(check_board(config.spot.board, "spot"));
  for (const auto& [id, node] : config.tree.nodes) {
    if (node.board) VX_CHECK(check_board(*node.board, fmt::format("node {}", id)));
  }
  return {};
}

std::string format_max_cards(const std::optional<std::uint64_t>& max_cards) {
  return max_cards ? fmt::format("Some({})", *max_cards) : std::string("None");
}

void rebuild_tree_with_runouts(solver::SolveConfig& config) {
  const domain::RunoutOptions options{config.max_runout_cards, config.runout_sampling_seed,
                                      config.solve_turn, config.solve_river};
  config.tree = domain::build_game_tree(config.spot, config.tree.bet_size_rules, options);
  VX_INFO(kLogTarget, "Rebuilt tree with runouts (turn={}, river={}, max_cards={}): {} nodes total",
          config.solve_turn, config.solve_river, format_max_cards(config.max_runout_cards),
          config.tree.nodes.size());
}

// Only hands that can be dealt count: a label naming no combo, or a combo
// holding a board card, would leave a side with nothing to play.
Status check_ranges(const solver::SolveConfig& config) {
  const std::uint64_t oop =
      count_live_combos(config.ranges[domain::kOopRangeSlot], config.spot.board);
  const std::uint64_t ip = count_live_combos(config.ranges[domain::kIpRangeSlot], config.spot.board);
  if (oop == 0 || ip == 0) {
    return make_error(fmt::format(
        "Ranges have 0 combos (OOP: {}, IP: {}). Go to the Ranges tab, select hands, and click "
        "'Sync to Backend' before solving.",
        oop, ip));
  }
  return {};
}

solver::SolveState initial_solve_state(const std::string& solve_id,
                                       const solver::SolveConfig& config, bool icm_experimental) {
  solver::SolveState state;
  state.solve_id = solve_id;
  state.iteration = 0;
  state.max_iterations = config.max_iterations;
  state.is_true_exploitability = false;
  state.exploitability_label = "Conv. proxy (avg regret)";
  state.elapsed_ms = 0;
  state.icm_experimental = icm_experimental;
  const engine::RunoutCheck runouts = engine::detect_runout_truncation(config);
  state.runouts_total = runouts.runouts_total;
  state.runouts_used = runouts.runouts_used;
  state.runout_mode = runouts.runout_mode;
  if (runouts.warning) {
    state.warning = runouts.warning;
    VX_WARN(kLogTarget, "Solve {} flagged ApproximateSampled: {}", solve_id, *runouts.warning);
  }
  return state;
}

// Holds a started worker until start_solve has written the row and taken
// the session slot; releases it with `false` (the worker then does nothing)
// if start_solve leaves early for any reason.
class WorkerGate {
 public:
  WorkerGate() : released_(promise_.get_future().share()) {}
  ~WorkerGate() {
    if (!opened_) promise_.set_value(false);
  }
  std::shared_future<bool> signal() const { return released_; }
  void open(bool run) {
    promise_.set_value(run);
    opened_ = true;
  }

 private:
  std::promise<bool> promise_;
  std::shared_future<bool> released_;
  bool opened_ = false;
};

}  // namespace

Result<StartSolveResponse> start_solve(solver::SolveConfig config,
                                       std::optional<std::string> study_id,
                                       std::optional<std::string> study_name,
                                       std::optional<solver::IcmSolveContext> icm_context,
                                       const AppHandle& app, SolveSessionState& session,
                                       const std::shared_ptr<persistence::Database>& db) {
  // Everything from the page is checked before anything is written.
  VX_CHECK(check_cards(config));
  // Counted from the tree's shape: a runout tree too big to hold or store is
  // refused before it is built.
  VX_CHECK(solver::check_solve_size(config, solver::solve_memory_budget()));
  if (config.solve_turn || config.solve_river) rebuild_tree_with_runouts(config);
  VX_CHECK(engine::validate_solve_tree(config));
  // An empty tree passes the check above; the structure check refuses it.
  VX_CHECK(domain::check_tree_structure(config.tree));
  VX_CHECK(check_ranges(config));
  // The ICM context only drives the Experimental variant; otherwise it is dropped unread.
  if (icm_context && config.cfr_variant != solver::CfrVariant::Experimental) icm_context.reset();
  if (icm_context) VX_CHECK(solver::check_icm_solve_context(*icm_context));

  const std::string solve_id = new_uuid_v4();
  solver::SolveState state = initial_solve_state(solve_id, config, icm_context.has_value());
  auto cancel_flag = std::make_shared<SolveFlag>(false);
  auto pause_flag = std::make_shared<SolveFlag>(false);
  auto status =
      std::make_shared<SharedSolveStatus>(SolveStatusRecord{solver::clone_solve_state(state)});

  // The thread is started first, held at the gate: a thread that cannot be
  // created then leaves no row behind and the previous solve in the slot.
  solver::SolveConfigText config_text = solver::write_solve_config_around_tree(config);
  auto shared_config = std::make_shared<const solver::SolveConfig>(std::move(config));
  WorkerGate gate;
  // Filled in below, before the gate opens: the worker reads them only after.
  auto insert_failure = std::make_shared<std::optional<std::string>>();
  auto tree_text = std::make_shared<std::shared_ptr<const std::string>>();
  SolveWorkerInput input{solver::clone_solve_state(state),
                         shared_config,
                         app,
                         solve_id,
                         icm_context,
                         study_id,
                         study_name,
                         cancel_flag,
                         pause_flag,
                         status,
                         db,
                         nullptr,
                         std::nullopt};
  VX_CHECK(app.start_worker(
      "solve", [input = std::move(input), go = gate.signal(), insert_failure, tree_text]() mutable {
        // The engine is set up while start_solve writes the configuration and
        // the row, and dropped unused if the start fails.
        PreparedSolve prepared = prepare_solve(input.config, input.icm_context);
        if (!go.get()) return;
        input.row_insert_failure = *insert_failure;
        input.tree_text = *tree_text;
        solve_worker_main(std::move(input), std::move(prepared));
      }));

  // Written while the worker sets its engine up from the same configuration.
  config_text.tree =
      std::make_shared<const std::string>(domain::write_game_tree_json(shared_config->tree));
  *tree_text = config_text.tree;

  // Written with the interactive wait: the page's commands queue behind this
  // one. A row that cannot be written now is written whole by the worker when
  // the run ends; the solve runs all the same.
  Status row =
      persistence::insert_solve_row(*db, solve_id, study_id.value_or("default"),
                                    persistence::solve_row_progress(state), config_text.whole());
  if (!row.ok()) {
    VX_WARN(kLogTarget, "Failed to persist solve record (this is OK for first run): {}",
            row.error().message);
    *insert_failure = row.error().message;
  }

  Status replaced =
      session.replace_active(ActiveSolve{std::move(shared_config), solve_id, std::move(status),
                                         std::move(cancel_flag), std::move(pause_flag)});
  gate.open(replaced.ok());
  if (!replaced.ok()) return replaced.error();
  return StartSolveResponse{solve_id, std::move(state)};
}

namespace {

struct LibraryFigures {
  std::optional<std::string> record_id;
  std::optional<std::string> exact_fingerprint;
  std::optional<std::string> family_fingerprint;
  std::string source_kind = "solved_local";
  std::string sync_state = "local_only";
};

// The shared status gets the final, graded state, marked finished so that
// a later cancel_solve leaves it as it is.
void publish_final_status(SharedSolveStatus& status, const solver::SolveState& state) {
  auto guard = status.lock();
  if (!guard) return;
  (*guard)->state = solver::clone_solve_state(state);
  (*guard)->finished = true;
}

// The failure being handled, as text.
std::string describe_failure() {
  return failure_text(std::current_exception(), "unknown failure");
}

// The reasons a result could not be stored, each said once.
class SaveFailures {
 public:
  void add(std::string reason) {
    if (std::find(reasons_.begin(), reasons_.end(), reason) == reasons_.end())
      reasons_.push_back(std::move(reason));
  }
  void add_all(const SaveFailures& other) {
    for (const std::string& reason : other.reasons_) add(reason);
  }
  bool empty() const { return reasons_.empty(); }

  // Appends "Result not saved: {reasons}" to the state's warning, after any
  // warning it already carries.
  void mark(solver::SolveState& state) const {
    if (reasons_.empty()) return;
    std::string text = fmt::format("Result not saved: {}", fmt::join(reasons_, "; "));
    state.warning = state.warning ? *state.warning + "; " + text : text;
  }

 private:
  std::vector<std::string> reasons_;
};

// Writes the final state into the solves row, the whole row when start_solve
// could not write it (`insert`); the failure, if any. Not logged here: the
// caller knows whether another try follows.
std::optional<std::string> persist_solve_row(const SolveWorkerInput& input,
                                             const solver::SolveState& state, bool insert) {
  try {
    persistence::ResultSaveWait save_wait;
    Status written;
    if (insert) {
      written = persistence::insert_solve_row(
          *input.db, input.solve_id, input.study_id.value_or("default"),
          persistence::solve_row_progress(state), solver::write_solve_config_json(*input.config));
    }
    if (written.ok()) {
      written = persistence::update_solve_row_progress(*input.db, input.solve_id, state);
    }
    if (written.ok()) return std::nullopt;
    return written.error().message;
  } catch (...) {
    return describe_failure();
  }
}

// A row save that gives up for good; a try with another to follow is not a failure yet.
void log_row_failure(const std::string& reason) {
  VX_WARN(kLogTarget, "Failed to persist solve result: {}", reason);
}

LibraryFigures save_to_library(const SolveWorkerInput& input, const solver::SolveConfig& config,
                               const SolveRunResult& result,
                               std::optional<std::string> exact_fingerprint,
                               SaveFailures& failures) {
  LibraryFigures figures;
  auto saved = save_solve_texts_to_library(*input.db, input.solve_id, input.study_id,
                                           input.study_name, config, result.state, input.tree_text,
                                           result.maps, std::move(exact_fingerprint));
  if (!saved.ok()) {
    VX_WARN(kLogTarget, "Failed to persist solve library record: {}", saved.error().message);
    failures.add(saved.error().message);
    return figures;
  }
  const persistence::SolveLibrarySummary& record = saved.value();
  figures.record_id = record.id;
  figures.exact_fingerprint = record.exact_fingerprint;
  figures.family_fingerprint = record.family_fingerprint;
  figures.source_kind = std::string(persistence::library_source_kind_text(record.source_kind));
  figures.sync_state = std::string(persistence::library_sync_state_text(record.sync_state));
  if (record.study_id) {
    const persistence::SolveMetadata metadata = persistence::build_solve_metadata(
        input.solve_id, record.id, record.exact_fingerprint, figures.source_kind,
        figures.sync_state, result.state, config.tree, config.ranges[domain::kOopRangeSlot],
        config.ranges[domain::kIpRangeSlot]);
    auto marked = persistence::mark_study_solved(*input.db, *record.study_id, metadata);
    if (!marked.ok()) {
      VX_WARN(kLogTarget, "Failed to refresh study solve metadata after auto-sync for {}: {}",
              *record.study_id, marked.error().message);
    }
  }
  return figures;
}

json::Value text_or_null(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value();
}

// The "solve-complete" payload; json::Value keeps object keys in byte order,
// nested maps included. The two maps stand as null here: their text, written
// once by the run, goes in when the payload is written (write_complete_payload).
json::Value build_complete_payload(const std::string& solve_id, const SolveRunResult& result,
                                   const LibraryFigures& library) {
  const solver::SolveState& state = result.state;
  json::Value payload = json::Value::object();
  payload.set("cancelled", state.cancelled);
  payload.set("converged", state.converged);
  payload.set("elapsed_ms", state.elapsed_ms);
  payload.set("equity_realization",
              state.equity_realization ? json::to_value(*state.equity_realization) : json::Value());
  payload.set("ev", json::Value());
  payload.set("exact_fingerprint", text_or_null(library.exact_fingerprint));
  payload.set("exploitability", state.exploitability && std::isfinite(*state.exploitability)
                                    ? json::Value(*state.exploitability)
                                    : json::Value());
  payload.set("exploitability_label", state.exploitability_label);
  payload.set("extended_quality",
              std::string(solver::extended_quality_name(state.extended_quality)));
  payload.set("family_fingerprint", text_or_null(library.family_fingerprint));
  payload.set("icm_experimental", state.icm_experimental);
  payload.set("is_true_exploitability", state.is_true_exploitability);
  payload.set("iteration", state.iteration);
  payload.set("library_record_id", text_or_null(library.record_id));
  payload.set("max_iterations", state.max_iterations);
  payload.set("solve_id", solve_id);
  payload.set("source_kind", library.source_kind);
  payload.set("strategy", json::Value());
  payload.set("sync_state", library.sync_state);
  return payload;
}

// The payload's text in pieces: the text between the maps, with each map's
// text, as the run wrote it, standing as a bulk piece in its place, so the
// maps are never copied again. `texts` holds the pieces between the maps.
std::vector<PayloadPiece> write_complete_payload(const json::Value& payload,
                                                 const solver::SolveResultTexts& maps,
                                                 std::vector<std::string>& texts) {
  std::vector<PayloadPiece> pieces;
  // Never grown past this, so the views of earlier texts stay valid.
  texts.reserve(payload.as_object().size() + 1);
  std::string text = "{";
  bool first = true;
  for (const auto& member : payload.as_object()) {
    if (!first) text += ',';
    first = false;
    json::write_string(text, member.key);
    text += ':';
    const std::shared_ptr<const std::string>* map = member.key == "strategy" ? &maps.strategy
                                                    : member.key == "ev"     ? &maps.ev
                                                                             : nullptr;
    if (map != nullptr && *map) {
      texts.push_back(std::move(text));
      pieces.push_back({texts.back()});
      pieces.push_back({**map, /*bulk=*/true});
      text.clear();
    } else {
      json::write_value(text, member.value);
    }
  }
  text += '}';
  texts.push_back(std::move(text));
  pieces.push_back({texts.back()});
  return pieces;
}

// Emits "solve-complete" exactly once. Should the full payload fail to
// build, the page still learns the outcome, without the two maps.
void emit_completion(const SolveWorkerInput& input, SolveRunResult& result,
                     const LibraryFigures& library) {
  std::vector<std::string> texts;
  std::vector<PayloadPiece> pieces;
  try {
    const json::Value payload = build_complete_payload(input.solve_id, result, library);
    pieces = write_complete_payload(payload, result.maps, texts);
  } catch (...) {
    VX_ERROR(kLogTarget, "Solve {} result could not be written for the page: {}", input.solve_id,
             describe_failure());
    result.maps = solver::SolveResultTexts{};
    SolveRunResult bare{solver::clone_solve_state(result.state)};
    texts = {};
    pieces = write_complete_payload(build_complete_payload(input.solve_id, bare, library),
                                    bare.maps, texts);
  }
  (void)input.app.emit_pieces(kSolveCompleteEvent, pieces);
  result.maps = solver::SolveResultTexts{};
}

std::uint64_t ms_since(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
}

// The exact fingerprint hashes the whole tree (a large runout tree takes a
// noticeable part of a second), and depends only on the input: it is worked
// out on a thread of its own while the solve iterates.
std::optional<std::string> take_fingerprint(std::future<Result<std::string>>& pending) {
  try {
    Result<std::string> exact = pending.get();
    if (exact.ok()) return std::move(exact).value();
  } catch (...) {
  }
  // The save works it out again and reports what stops it.
  return std::nullopt;
}

}  // namespace

void solve_worker_main(SolveWorkerInput input) {
  PreparedSolve prepared = prepare_solve(input.config, input.icm_context);
  solve_worker_main(std::move(input), std::move(prepared));
}

void solve_worker_main(SolveWorkerInput input, PreparedSolve prepared) {
  const solver::SolveConfig& config = *input.config;
  std::future<Result<std::string>> fingerprint;
  SolveRunResult result;
  try {
    // A thread that cannot be created fails the solve like any other start error.
    fingerprint = std::async(std::launch::async,
                             [shared = input.config] { return exact_fingerprint_of(*shared); });
    SolveRunHandles handles{input.solve_id, input.app, input.cancel_flag, input.pause_flag,
                            input.status};
    result = run_prepared_solve(std::move(prepared), config,
                                solver::clone_solve_state(input.initial_state), handles,
                                input.icm_context);
  } catch (...) {
    result = SolveRunResult{solver::clone_solve_state(input.initial_state)};
    result.state.error = describe_failure();
    result.state.extended_quality = solver::grade_solve_state(result.state);
    VX_ERROR(kLogTarget, "Solve {} failed: {}", input.solve_id, *result.state.error);
  }
  using Clock = std::chrono::steady_clock;
  Clock::time_point phase_start = Clock::now();
  // A row start_solve could not write (another process held the file) is
  // written whole now, with the result-save wait.
  const bool insert_row = input.row_insert_failure.has_value();
  std::optional<std::string> row_failure = persist_solve_row(input, result.state, insert_row);
  const std::uint64_t row_ms = ms_since(phase_start);

  phase_start = Clock::now();
  LibraryFigures library;
  SaveFailures library_failures;
  if (!result.state.cancelled && !result.state.error) {
    try {
      library =
          save_to_library(input, config, result, take_fingerprint(fingerprint), library_failures);
    } catch (...) {
      std::string reason = describe_failure();
      VX_WARN(kLogTarget, "Failed to persist solve library record: {}", reason);
      library_failures.add(std::move(reason));
    }
  }
  // The payload carries no tree: its text goes before the payload's is written.
  input.tree_text.reset();

  // The library kept the result while the row waited out its lock: one more
  // try, so that the two end stored together.
  if (row_failure && library.record_id) {
    VX_INFO(kLogTarget, "Solve result not saved yet, trying again: {}", *row_failure);
    row_failure = persist_solve_row(input, result.state, insert_row);
  }
  SaveFailures failures;
  if (row_failure) {
    log_row_failure(*row_failure);
    // With the library record stored, the row alone is missing: say which.
    failures.add(library.record_id ? "solves row: " + *row_failure : *row_failure);
  }
  failures.add_all(library_failures);
  if (!failures.empty()) {
    failures.mark(result.state);
    // The row, when it could be written, says what the library could not keep.
    if (!row_failure) {
      if (auto marked = persist_solve_row(input, result.state, /*insert=*/false)) {
        log_row_failure(*marked);
      }
    }
  }
  const std::uint64_t library_ms = ms_since(phase_start);
  publish_final_status(*input.status, result.state);
  phase_start = Clock::now();
  emit_completion(input, result, library);
  VX_INFO(kLogTarget, "Solve {} stored and sent: solves row {} ms, library {} ms, payload {} ms",
          input.solve_id, row_ms, library_ms, ms_since(phase_start));
}

}  // namespace veltraxin::commands
