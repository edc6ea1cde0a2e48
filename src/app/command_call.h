#pragma once
// One call as a command body sees it: its name, its arguments, the shared
// state objects and the application handle.

#include "app/call.h"
#include "app/startup.h"
#include "core/events.h"
#include "core/result.h"

#include <string>
#include <string_view>

namespace veltraxin::app {

class CommandCall {
 public:
  CommandCall(std::string_view name, const CallPayload& payload, const SharedState& state,
              const AppHandle& app)
      : name_(name), payload_(payload), state_(state), app_(app) {}

  std::string_view name() const { return name_; }
  const CallPayload& payload() const { return payload_; }
  const SharedState& state() const { return state_; }
  const AppHandle& app() const { return app_; }

 private:
  std::string_view name_;
  const CallPayload& payload_;
  const SharedState& state_;
  const AppHandle& app_;
};

}  // namespace veltraxin::app
