/*
 * Keeps the log filter (a default level plus per-target rules) and the capture list under one
 * mutex, and sends each record that passes to a single spdlog logger on stderr. emit asks enabled
 * before formatting, and write then checks the filter again. While any Capture lives, enabled lets
 * every record through so tests see it, but write still prints only the records the filter allows.
 * The logger is built lazily by the first printed write, or replaced by set_style.
 */
#include "core/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

namespace veltraxin::log {
namespace {

struct TargetLevel {
  std::string target;
  Level level;
};

// Guards the filter, the capture list and the spdlog logger's creation.
std::mutex& state_mutex() {
  static std::mutex m;
  return m;
}

// Info until set_filter changes it. Everything here is guarded by state_mutex except the count,
// which is atomic so enabled can read it without the lock.
Level g_default_level = Level::Info;
std::vector<TargetLevel> g_target_levels;
std::atomic<int> g_capture_count{0};
// Created by the first Capture, deleted when the last one ends; nested Captures share this list.
std::vector<Record>* g_captured = nullptr;

std::shared_ptr<spdlog::logger>& logger_slot() {
  static std::shared_ptr<spdlog::logger> logger;
  return logger;
}

// Called only from write, under state_mutex, so creating it lazily cannot race set_style.
spdlog::logger& logger() {
  auto& slot = logger_slot();
  if (!slot) {
    auto sink =
        std::make_shared<spdlog::sinks::stderr_color_sink_mt>(spdlog::color_mode::automatic);
    slot = std::make_shared<spdlog::logger>("veltraxin", sink);
    slot->set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%-5l%$ %v", spdlog::pattern_time_type::utc);
    // Trace lets everything through spdlog, since filtering is done before the call.
    slot->set_level(spdlog::level::trace);
  }
  return *slot;
}

std::optional<Level> parse_level(std::string_view text) {
  // Case-insensitive, so "DEBUG" and "Warning" parse too.
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (lower == "error") return Level::Error;
  if (lower == "warn" || lower == "warning") return Level::Warn;
  if (lower == "info") return Level::Info;
  if (lower == "debug") return Level::Debug;
  if (lower == "trace") return Level::Trace;
  return std::nullopt;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Matches whole module segments: filter "a::b" matches "a::b" and "a::b::c", but for "a::bc" the
// text after the prefix is "c", not "::", so it fails.
bool target_matches(std::string_view filter_target, std::string_view target) {
  if (target.substr(0, filter_target.size()) != filter_target) return false;
  return target.size() == filter_target.size() || target.substr(filter_target.size(), 2) == "::";
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Error:
      return spdlog::level::err;
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Info:
      return spdlog::level::info;
    case Level::Debug:
      return spdlog::level::debug;
    case Level::Trace:
      return spdlog::level::trace;
  }
  // Reached only for a value outside the enum.
  return spdlog::level::info;
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
  }
  return "INFO";
}

bool set_filter(std::string_view filter) {
  Level default_level = Level::Info;
  std::vector<TargetLevel> targets;
  bool readable = true;
  std::size_t start = 0;
  // The loop splits on commas and skips empty or blank parts, so "info,,x=debug" reads as default
  // Info with rule x at Debug.
  while (start <= filter.size()) {
    std::size_t comma = filter.find(',', start);
    std::string_view part = trim(filter.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (!part.empty()) {
      std::size_t eq = part.find('=');
      if (eq == std::string_view::npos) {
        if (auto level = parse_level(part)) {
          default_level = *level;
        } else {
          // A bare target turns on everything for it.
          targets.push_back({std::string(part), Level::Trace});
        }
      } else if (auto level = parse_level(trim(part.substr(eq + 1)))) {
        targets.push_back({std::string(trim(part.substr(0, eq))), *level});
      } else {
        // One bad part such as "x=loud" makes the whole filter unreadable.
        readable = false;
      }
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Longest target first, so the most specific rule wins.
  std::stable_sort(targets.begin(), targets.end(), [](const TargetLevel& a, const TargetLevel& b) {
    return a.target.size() > b.target.size();
  });
  std::lock_guard lock(state_mutex());
  // An unreadable filter discards every part it parsed, not only the bad one.
  g_default_level = readable ? default_level : Level::Info;
  g_target_levels = readable ? std::move(targets) : std::vector<TargetLevel>{};
  return readable;
}

void set_style(std::string_view style) {
  std::lock_guard lock(state_mutex());
  auto mode = spdlog::color_mode::automatic;
  if (style == "always") mode = spdlog::color_mode::always;
  if (style == "never") mode = spdlog::color_mode::never;
  auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(mode);
  auto& slot = logger_slot();
  slot = std::make_shared<spdlog::logger>("veltraxin", sink);
  slot->set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%-5l%$ %v", spdlog::pattern_time_type::utc);
  slot->set_level(spdlog::level::trace);
}

bool enabled(Level level, std::string_view target) {
  // Relaxed read without the lock: any live Capture sends every record on to write.
  if (g_capture_count.load(std::memory_order_relaxed) > 0) return true;
  std::lock_guard lock(state_mutex());
  for (const auto& rule : g_target_levels) {
    if (target_matches(rule.target, target)) return level <= rule.level;
  }
  return level <= g_default_level;
}

void write(Level level, std::string_view target, std::string message) {
  std::lock_guard lock(state_mutex());
  // Recorded before filtering, so a capture holds records the console never shows.
  if (g_captured) g_captured->push_back(Record{level, std::string(target), message});
  // The rule lookup from enabled is repeated because, during a capture, enabled passed the record
  // without filtering it.
  bool pass = level <= g_default_level;
  for (const auto& rule : g_target_levels) {
    if (target_matches(rule.target, target)) {
      pass = level <= rule.level;
      break;
    }
  }
  if (pass) logger().log(to_spdlog(level), "{}: {}", target, message);
}

Capture::Capture() {
  std::lock_guard lock(state_mutex());
  if (!g_captured) g_captured = new std::vector<Record>();
  g_capture_count.fetch_add(1);
}

Capture::~Capture() {
  std::lock_guard lock(state_mutex());
  // fetch_sub returns the previous count; 1 means this was the last Capture.
  if (g_capture_count.fetch_sub(1) == 1) {
    delete g_captured;
    g_captured = nullptr;
  }
}

std::vector<Record> Capture::records() const {
  std::lock_guard lock(state_mutex());
  // Returns a copy made under the lock, so callers can iterate it freely.
  return g_captured ? *g_captured : std::vector<Record>{};
}

// Compares level and exact message text only; the target is ignored.
bool Capture::contains(Level level, std::string_view message) const {
  for (const auto& r : records()) {
    if (r.level == level && r.message == message) return true;
  }
  return false;
}

}  // namespace veltraxin::log
