#include "app/call.h"

#include <fmt/format.h>

namespace veltraxin::app {

void invoke_or_reject(CommandHandler& handler, const std::string& name, CallPayload payload,
                      Responder respond) {
  if (!handler.invoke(name, std::move(payload), respond)) {
    respond(Answer::failure(fmt::format("Command {} not found", name), /*not_found=*/true));
  }
}

Answer Answer::success(std::string json_text) {
  return Answer{true, std::move(json_text), {}, false};
}

Answer Answer::failure(std::string error_text, bool not_found) {
  std::string rejection = json_string_literal(error_text);
  return Answer{false, std::move(rejection), std::move(error_text), not_found};
}

std::string json_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace veltraxin::app
