#pragma once
// One call from the page, as the shell stand-in hands it to the command
// handler, and the one answer it gets back.

#include <functional>
#include <string>

namespace veltraxin::app {

struct CallPayload {
  // True when the caller sent raw bytes instead of a JSON argument object;
  // every command that reads an argument refuses such a call.
  bool bytes = false;
  // The JSON text of the argument object (or the raw bytes).
  std::string body;
};

struct Answer {
  bool ok = false;
  // On success the result's JSON text; on failure the rejection, a JSON string
  // holding the error text.
  std::string json;
  // The error text itself, for a failed answer.
  std::string error;
  // The name matched no command (the shell's own "Command {} not found").
  bool not_found = false;

  static Answer success(std::string json_text);
  static Answer failure(std::string error_text, bool not_found = false);
};

using Responder = std::function<void(Answer)>;

// The command handler behind both stand-in forms (`serve`, `call`).
class CommandHandler {
 public:
  virtual ~CommandHandler() = default;
  // Answers the call through `respond`, exactly once: before returning for a
  // synchronous command, later from a task for an asynchronous one. Returns
  // false, without answering, when `name` is no command.
  virtual bool invoke(const std::string& name, CallPayload payload, Responder respond) = 0;
};

// Runs `invoke` and turns "not handled" into the shell's rejection.
void invoke_or_reject(CommandHandler& handler, const std::string& name, CallPayload payload,
                      Responder respond);

// The answer to a call that ran out of memory: "Not enough memory to run
// {name}", the name cut short like any echoed value.
Answer out_of_memory_answer(const std::string& name);

// A JSON string literal holding `text` (quotes, backslashes and control
// characters escaped).
std::string json_string_literal(std::string_view text);

}  // namespace veltraxin::app
