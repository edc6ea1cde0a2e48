#pragma once
// The command handler: selects one of the ninety-one commands by its exact
// name, decodes its arguments, runs its body and answers once. Synchronous
// commands run on the caller's thread; `plexon_publish_solve` and
// `get_spot_explanation` run as tasks beside it.

#include "app/call.h"
#include "app/command_call.h"
#include "app/startup.h"
#include "core/events.h"

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace veltraxin::app {

// Every command name, grouped by family.
std::span<const std::string_view> command_names();

// A command body: decodes its arguments from the call and answers the
// result's JSON text, or an error text that reaches the page unchanged.
using CommandBody = std::function<Result<std::string>(CommandCall&)>;

class CommandTable : public CommandHandler {
 public:
  CommandTable(SharedState state, AppHandle app);

  bool invoke(const std::string& name, CallPayload payload, Responder respond) override;

  // Wires a body under one of the command names (used by the family tables
  // and by tests).
  void set_body(std::string_view name, CommandBody body);

 private:
  Answer run(const std::string& name, const CallPayload& payload) const;

  SharedState state_;
  AppHandle app_;
  std::map<std::string, CommandBody, std::less<>> bodies_;
};

// The family tables: each wires the bodies of its commands that this build has.
void add_solve_tree_commands(CommandTable& table);
void add_study_library_commands(CommandTable& table);
void add_hand_import_commands(CommandTable& table);
void add_hand_replay_commands(CommandTable& table);
void add_watcher_commands(CommandTable& table);
void add_villain_commands(CommandTable& table);
void add_analysis_commands(CommandTable& table);
void add_cloud_commands(CommandTable& table);
void add_icm_commands(CommandTable& table);
void add_nash_commands(CommandTable& table);
void add_tournament_commands(CommandTable& table);

}  // namespace veltraxin::app
