/*
 * Converts the solve library's enumerations to and from their stored text, and derives the solve
 * status a record shows from its sync state. Each enumeration's names come from its JSON form's
 * `names` array, except SolveQuality, which uses the local kQualities table. In both cases a
 * variant's numeric value is its index in the array. Writing a value with no name gives the first
 * name, and reading unknown text gives the caller's fallback, so neither direction reports an
 * error.
 */
#include "persistence/solve_library_record.h"

#include <array>

#include "persistence/solve_library_form.h"

namespace veltraxin::persistence {

namespace {

// Listed in enumerator order, since text_of and parse_with_fallback treat position i as the
// variant whose value is i.
constexpr std::array<std::string_view, 4> kQualities = {"Incomplete", "Noisy", "Approximate",
                                                        "Converged"};

template <class Enum, std::size_t N>
std::string_view text_of(const std::array<std::string_view, N>& names, Enum value) {
  // An out-of-range value writes the first name instead of reading past the array; with N = 4, a
  // value of 7 writes "Incomplete".
  auto index = static_cast<std::size_t>(value);
  return index < N ? names[index] : names[0];
}

template <class Enum, std::size_t N>
Enum parse_with_fallback(const std::array<std::string_view, N>& names, std::string_view text,
                         Enum fallback) {
  // A linear scan with exact byte comparison; "converged" matches nothing in kQualities and yields
  // the fallback.
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<Enum>(i);
  }
  return fallback;
}

// The same for the enumerations whose names their JSON form declares.
template <json::Enumeration E>
std::string_view text_of(E value) {
  return text_of(json::EnumForm<E>::names, value);
}

template <json::Enumeration E>
E parse_with_fallback(std::string_view text, E fallback) {
  return parse_with_fallback(json::EnumForm<E>::names, text, fallback);
}

}  // namespace

std::string_view library_source_kind_text(LibrarySourceKind value) {
  return text_of(value);
}
std::string_view library_sync_state_text(LibrarySyncState value) {
  return text_of(value);
}
std::string_view library_publish_state_text(LibraryPublishState value) {
  return text_of(value);
}
std::string_view library_solve_status_text(LibrarySolveStatus value) {
  return text_of(value);
}
std::string_view library_runout_mode_text(LibraryRunoutMode value) {
  return text_of(value);
}
std::string_view solve_quality_text(SolveQuality value) {
  return text_of(kQualities, value);
}

LibrarySourceKind parse_library_source_kind(std::string_view text) {
  return parse_with_fallback(text, LibrarySourceKind::SolvedLocal);
}
LibrarySyncState parse_library_sync_state(std::string_view text) {
  return parse_with_fallback(text, LibrarySyncState::LocalOnly);
}
LibraryPublishState parse_library_publish_state(std::string_view text) {
  return parse_with_fallback(text, LibraryPublishState::NotPublished);
}
LibrarySolveStatus parse_library_solve_status(std::string_view text) {
  return parse_with_fallback(text, LibrarySolveStatus::ExactLocal);
}
LibraryRunoutMode parse_library_runout_mode(std::string_view text) {
  return parse_with_fallback(text, LibraryRunoutMode::NotApplicable);
}
SolveQuality parse_solve_quality(std::string_view text) {
  return parse_with_fallback(kQualities, text, SolveQuality::Incomplete);
}

LibrarySolveStatus solve_status_for_sync_state(LibrarySolveStatus stored, LibrarySyncState sync) {
  // Related and Error survive any sync state; every other status, NoAvailable and Resolving
  // included, is replaced, so a stored Resolving with sync Synced becomes ExactSynced.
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
  // Reached only when `sync` holds a value outside the four enumerators; the stored status is then
  // kept.
  return stored;
}

}  // namespace veltraxin::persistence
