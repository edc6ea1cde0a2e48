#pragma once
// A command table over a fresh database in a temporary data folder, with its
// events recorded: calls go through the same dispatch as `serve` and `call`.

#include "app/command_table.h"
#include "app/startup.h"
#include "support/recording_events.h"

#include <filesystem>
#include <memory>
#include <string>

namespace veltraxin::testing {

class AppFixture {
 public:
  AppFixture();
  ~AppFixture();

  // Runs one call and waits for its answer (also for asynchronous commands).
  app::Answer call(const std::string& name, std::string body, bool bytes = false);

  const std::filesystem::path& folder() const { return folder_; }

  std::shared_ptr<RecordingEventSink> sink;
  AppHandle app;
  app::SharedState state;
  std::unique_ptr<app::CommandTable> table;

 private:
  std::filesystem::path folder_;
};

}  // namespace veltraxin::testing
