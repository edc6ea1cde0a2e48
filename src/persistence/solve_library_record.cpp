#include "persistence/solve_library_record.h"

#include <array>

namespace veltraxin::persistence {

namespace {

constexpr std::array<std::string_view, 4> kSourceKinds = {"manual", "imported", "solved_local",
                                                          "synced"};
constexpr std::array<std::string_view, 4> kSyncStates = {"local_only", "sync_pending", "synced",
                                                         "sync_error"};
constexpr std::array<std::string_view, 5> kPublishStates = {
    "not_published", "publish_pending", "published", "publish_error", "blocked_projection"};
constexpr std::array<std::string_view, 7> kSolveStatuses = {
    "exact_local",  "exact_sync_pending", "exact_synced", "related",
    "no_available", "resolving",          "error"};
constexpr std::array<std::string_view, 3> kRunoutModes = {"NotApplicable", "FullEnumeration",
                                                          "ApproximateSampled"};
constexpr std::array<std::string_view, 4> kQualities = {"Incomplete", "Noisy", "Approximate",
                                                        "Converged"};

template <class Enum, std::size_t N>
std::string_view text_of(const std::array<std::string_view, N>& names, Enum value) {
  auto index = static_cast<std::size_t>(value);
  return index < N ? names[index] : names[0];
}

template <class Enum, std::size_t N>
Enum parse_with_fallback(const std::array<std::string_view, N>& names, std::string_view text,
                         Enum fallback) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<Enum>(i);
  }
  return fallback;
}

}  // namespace

std::string_view library_source_kind_text(LibrarySourceKind value) {
  return text_of(kSourceKinds, value);
}
std::string_view library_sync_state_text(LibrarySyncState value) {
  return text_of(kSyncStates, value);
}
std::string_view library_publish_state_text(LibraryPublishState value) {
  return text_of(kPublishStates, value);
}
std::string_view library_solve_status_text(LibrarySolveStatus value) {
  return text_of(kSolveStatuses, value);
}
std::string_view library_runout_mode_text(LibraryRunoutMode value) {
  return text_of(kRunoutModes, value);
}
std::string_view solve_quality_text(SolveQuality value) {
  return text_of(kQualities, value);
}

LibrarySourceKind parse_library_source_kind(std::string_view text) {
  return parse_with_fallback(kSourceKinds, text, LibrarySourceKind::SolvedLocal);
}
LibrarySyncState parse_library_sync_state(std::string_view text) {
  return parse_with_fallback(kSyncStates, text, LibrarySyncState::LocalOnly);
}
LibraryPublishState parse_library_publish_state(std::string_view text) {
  return parse_with_fallback(kPublishStates, text, LibraryPublishState::NotPublished);
}
LibrarySolveStatus parse_library_solve_status(std::string_view text) {
  return parse_with_fallback(kSolveStatuses, text, LibrarySolveStatus::ExactLocal);
}
LibraryRunoutMode parse_library_runout_mode(std::string_view text) {
  return parse_with_fallback(kRunoutModes, text, LibraryRunoutMode::NotApplicable);
}
SolveQuality parse_solve_quality(std::string_view text) {
  return parse_with_fallback(kQualities, text, SolveQuality::Incomplete);
}

LibrarySolveStatus solve_status_for_sync_state(LibrarySolveStatus stored, LibrarySyncState sync) {
  if (stored == LibrarySolveStatus::Related || stored == LibrarySolveStatus::Error) return stored;
  switch (sync) {
    case LibrarySyncState::LocalOnly:
      return LibrarySolveStatus::ExactLocal;
    case LibrarySyncState::SyncPending:
      return LibrarySolveStatus::ExactSyncPending;
    case LibrarySyncState::Synced:
      return LibrarySolveStatus::ExactSynced;
    case LibrarySyncState::SyncError:
      return LibrarySolveStatus::Error;
  }
  return stored;
}

}  // namespace veltraxin::persistence
