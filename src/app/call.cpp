/*
 * Holds the shared pieces of the call protocol. Each path, including "not found" and
 * out-of-memory, ends in one `Answer`. A failure carries its text twice: raw in `error`, and as a
 * JSON string literal in `json`.
 */
#include "app/call.h"

#include "json/messages.h"
#include "json/writer.h"

#include <fmt/format.h>

namespace veltraxin::app {

void invoke_or_reject(CommandHandler& handler, const std::string& name, CallPayload payload,
                      Responder respond) {
  if (!handler.invoke(name, std::move(payload), respond)) {
    // The name comes from outside (a request path, a command line): a huge one
    // is echoed cut short.
    respond(Answer::failure(fmt::format("Command {} not found", json::clip_quoted_value(name)),
                            /*not_found=*/true));
  }
}

Answer out_of_memory_answer(const std::string& name) {
  return Answer::failure(fmt::format("Not enough memory to run {}", json::clip_quoted_value(name)));
}

Answer Answer::success(std::string json_text) {
  return Answer{true, std::move(json_text), {}, false};
}

Answer Answer::failure(std::string error_text, bool not_found) {
  // For example, the text `bad "x"` is stored in `error` unchanged and in `json` as `"bad \"x\""`.
  std::string rejection = json_string_literal(error_text);
  return Answer{false, std::move(rejection), std::move(error_text), not_found};
}

std::string json_string_literal(std::string_view text) {
  std::string out;
  json::write_string(out, text);
  return out;
}

}  // namespace veltraxin::app
