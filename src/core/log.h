#pragma once
// The process-wide logger. Every record carries a target naming the module it
// comes from ("veltraxin_lib::commands::solve"), so filters and tests can pick
// records by area. One spdlog logger sits underneath.
//
//   VX_INFO("veltraxin_lib::commands::solve", "Solve {} started", id);

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace veltraxin::log {

enum class Level { Error = 0, Warn = 1, Info = 2, Debug = 3, Trace = 4 };

std::string_view level_name(Level level);

// Sets the filter: a level ("debug"), or comma-separated `target=level` pairs
// with an optional bare default ("info,veltraxin_lib::solver=debug"). A target
// matches its own records and those of its sub-modules. An unreadable filter
// leaves the default level "info" and returns false.
bool set_filter(std::string_view filter);

// Colour of the console sink: "auto", "always" or "never".
void set_style(std::string_view style);

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string message);

// One captured record, for tests that check what was logged.
struct Record {
  Level level;
  std::string target;
  std::string message;
};

// Collects every record written while it lives (whatever the filter says).
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::vector<Record> records() const;
  bool contains(Level level, std::string_view message) const;
};

template <class... Args>
void emit(Level level, std::string_view target, fmt::format_string<Args...> format,
          Args&&... args) {
  if (!enabled(level, target)) return;
  write(level, target, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace veltraxin::log

#define VX_ERROR(target, ...) \
  ::veltraxin::log::emit(::veltraxin::log::Level::Error, target, __VA_ARGS__)
#define VX_WARN(target, ...) \
  ::veltraxin::log::emit(::veltraxin::log::Level::Warn, target, __VA_ARGS__)
#define VX_INFO(target, ...) \
  ::veltraxin::log::emit(::veltraxin::log::Level::Info, target, __VA_ARGS__)
#define VX_DEBUG(target, ...) \
  ::veltraxin::log::emit(::veltraxin::log::Level::Debug, target, __VA_ARGS__)
#define VX_TRACE(target, ...) \
  ::veltraxin::log::emit(::veltraxin::log::Level::Trace, target, __VA_ARGS__)
