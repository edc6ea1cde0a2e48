/*
 * Maps every command name to a body and answers calls through `CommandHandler`. The constructor
 * registers each name with an empty body, and then the family functions fill in the bodies.
 * `invoke` runs most commands inline; the two cloud commands run as worker tasks. `run` parses the
 * arguments, builds a `CommandCall`, turns the body's result into an `Answer`, and converts thrown
 * exceptions into failed answers.
 */
#include "app/command_table.h"

#include "core/log.h"
#include "json/text_reader.h"

#include <array>
#include <exception>
#include <new>

#include <fmt/format.h>

namespace veltraxin::app {

namespace {
// Exactly 91 names fill the 91 slots. This list is the only source of valid names: `set_body`
// refuses any other name, and `invoke` returns false for one.
constexpr std::array<std::string_view, 91> kCommandNames{
    // Solve, tree, range and spot
    "build_tree", "add_action", "remove_action", "export_tree_json", "validate_spot", "compute_spr",
    "estimate_solve", "estimate_tree_complexity_cmd", "start_solve", "pause_solve", "resume_solve",
    "cancel_solve", "get_solve_status", "create_range", "update_combo_weight",
    "remove_blocked_combos", "export_range_json", "import_range_json",
    // Study, snapshot and solve library
    "get_study", "list_studies", "create_study", "update_study", "delete_study", "list_snapshots",
    "create_snapshot", "delete_snapshot", "restore_snapshot", "list_solve_library",
    "lookup_local_solve", "load_local_solve_record", "check_solve_resumable",
    "compute_solve_config_hash",
    // Hand history, watcher and settings
    "detect_hh_paths", "start_hh_watcher", "stop_hh_watcher", "get_hh_watcher_status",
    "get_hh_watcher_settings", "set_hh_watcher_settings", "get_hh_capture_disclaimer_ack",
    "set_hh_capture_disclaimer_ack", "import_hand_history_file", "import_hand_history_folder",
    "import_hand_history_text", "list_imported_hands", "get_imported_hand",
    "get_imported_hand_replay", "prepare_imported_hand_spot", "classify_analyzable_hands",
    "link_imported_hand_solve", "list_imported_hand_solve_links", "get_tournament_prize_pool",
    // Opponents, range overrides and analysis
    "list_hero_aliases", "get_hero_matrix", "get_hero_combo_occurrences", "list_villain_profiles",
    "get_villain_profile", "get_villain_profile_by_alias", "refresh_villain_stats",
    "get_villain_matrix", "get_villain_combo_occurrences", "detect_bucket_leaks",
    "compute_equity_vs_villain_range", "compute_multiway_equity_vs_ranges", "session_aggregate",
    "get_range_override", "set_range_override", "clear_range_override",
    "list_range_overrides_for_hand", "analyze_hand", "cancel_analysis", "get_analysis_status",
    "get_analysis_result", "get_analysis_max_iterations", "set_analysis_max_iterations",
    // Preflop Nash, ICM and tournament
    "solve_push_fold", "solve_reshove", "nash_top_fraction_range", "detect_push_fold_spot",
    "compute_icm_equities", "compute_bubble_factors", "compute_deal", "compute_mtt_metrics",
    "analyze_pko_decision", "analyze_satellite_decision", "analyze_tournament_decision",
    "infer_tournament_state", "lookup_payout_structure", "lookup_builtin_payout_structure",
    "save_user_tournament_structure",
    // Cloud services
    "plexon_publish_solve", "get_spot_explanation",
    // `plexon_publish_solve`

    // `get_spot_explanation`

};

// Only these two commands run on a worker. Every other command is answered on the caller's thread
// before `invoke` returns.
bool runs_as_task(std::string_view name) {
  return name == "plexon_publish_solve" || name == "get_spot_explanation";
}

// A failed result keeps only its message, which becomes both the error text and the quoted
// rejection.
Answer answer_from(Result<std::string> result) {
  if (result) return Answer::success(std::move(*result));
  return Answer::failure(std::move(result).error().message);
}
}  // namespace

std::span<const std::string_view> command_names() {
  return kCommandNames;
}

CommandTable::CommandTable(SharedState state, AppHandle app)
    : state_(std::move(state)), app_(std::move(app)) {
  for (std::string_view name : kCommandNames) {
    // An empty body marks a command that no family function filled in. `run` answers such a call
    // with "Command X is not available in this build".
    bodies_.emplace(std::string(name), CommandBody{});
  }
  add_solve_tree_commands(*this);
  add_study_library_commands(*this);
  add_hand_import_commands(*this);
  add_hand_replay_commands(*this);
  add_watcher_commands(*this);
  add_villain_commands(*this);
  add_analysis_commands(*this);
  add_cloud_commands(*this);
  add_icm_commands(*this);
  add_nash_commands(*this);
  add_tournament_commands(*this);
}

void CommandTable::set_body(std::string_view name, CommandBody body) {
  auto it = bodies_.find(name);
  // Throws during construction, so a misspelled name in a family function stops the table from
  // being built at all.
  if (it == bodies_.end()) throw InvariantError(fmt::format("{} is no command name", name));
  it->second = std::move(body);
}

bool CommandTable::invoke(const std::string& name, CallPayload payload, Responder respond) {
  // Returns without answering; `invoke_or_reject` turns this into "Command X not found".
  if (!bodies_.contains(name)) return false;
  if (!runs_as_task(name)) {
    respond(run(name, payload));
    return true;
  }
  // Starting the task allocates too: a call that cannot start for want of
  // memory is answered like one whose body ran out.
  try {
    // The task captures `this`, so the table must outlive every task it starts. The payload is
    // moved in and the responder copied.
    auto task = [this, name, payload = std::move(payload), respond] {
      respond(run(name, payload));
    };
    if (auto started = app_.start_worker(name, task); !started) {
      // If the worker cannot start, the task never runs, so the failure to start is the call's
      // only answer.
      respond(answer_from(started.error()));
    }
  } catch (const std::bad_alloc&) {
    VX_ERROR("veltraxin_lib::app", "command {} ran out of memory", name);
    respond(out_of_memory_answer(name));
  }
  return true;
}

Answer CommandTable::run(const std::string& name, const CallPayload& payload) const {
  try {
    // `invoke` has already checked that the name exists, so `find` cannot return `end()` here.
    const CommandBody& body = bodies_.find(name)->second;
    if (!body) {
      return answer_from(
          make_error(fmt::format("Command {} is not available in this build", name)));
    }
    json::Value arguments;
    // A bytes payload leaves `arguments` null, so every argument read through `CommandCall` fails
    // with the bytes-payload reason.
    if (!payload.bytes) {
      // An empty body is a call without arguments.
      auto parsed = json::parse(payload.body.empty() ? std::string_view("{}") : payload.body);
      if (!parsed) {
        return answer_from(make_error(
            fmt::format("Command arguments are not valid JSON: {}", parsed.error().message)));
      }
      arguments = std::move(*parsed);
    }
    // The call holds references to `arguments`, `state_` and `app_`, so it must not outlive this
    // frame.
    CommandCall call(name, payload.bytes, arguments, state_, app_);
    return answer_from(body(call));
  } catch (const std::bad_alloc&) {
    // The call's own memory is freed by now, so the page hears in words what
    // went wrong and the next call runs as usual.
    VX_ERROR("veltraxin_lib::app", "command {} ran out of memory", name);
    return out_of_memory_answer(name);
  } catch (const std::exception& e) {
    // A broken invariant inside a body is reported to the page like any
    // failure; the handler stays usable for the next call.
    VX_ERROR("veltraxin_lib::app", "command {} failed: {}", name, e.what());
    // For example, a thrown `InvariantError` produces "Command set_range_override failed: <what>"
    // as the failure text.
    return answer_from(make_error(fmt::format("Command {} failed: {}", name, e.what())));
  }
}

}  // namespace veltraxin::app
