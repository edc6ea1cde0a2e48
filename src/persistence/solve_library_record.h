#pragma once
// The solve library's records: one row of `solve_library` per exactly
// identified solved spot, read either in full or as the light summary that
// listings and lookups return, and the enumerations stored there as text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "domain/game_tree.h"
#include "domain/range.h"
#include "domain/spot.h"
#include "solver/solve_results.h"
#include "solver/solve_state.h"

namespace veltraxin::persistence {

// Each enumeration is stored as the text of its variant; a stored text that
// names no variant reads as the enumeration's fallback, never as an error.
enum class LibrarySourceKind : std::uint8_t { Manual, Imported, SolvedLocal, Synced };
enum class LibrarySyncState : std::uint8_t { LocalOnly, SyncPending, Synced, SyncError };
enum class LibraryPublishState : std::uint8_t {
  NotPublished,
  PublishPending,
  Published,
  PublishError,
  BlockedProjection
};
enum class LibrarySolveStatus : std::uint8_t {
  ExactLocal,
  ExactSyncPending,
  ExactSynced,
  Related,
  NoAvailable,
  Resolving,
  Error
};
// The runout mode is the one a solve state records.
using LibraryRunoutMode = solver::LibraryRunoutMode;
enum class SolveQuality : std::uint8_t { Incomplete, Noisy, Approximate, Converged };

std::string_view library_source_kind_text(LibrarySourceKind value);
std::string_view library_sync_state_text(LibrarySyncState value);
std::string_view library_publish_state_text(LibraryPublishState value);
std::string_view library_solve_status_text(LibrarySolveStatus value);
std::string_view library_runout_mode_text(LibraryRunoutMode value);
std::string_view solve_quality_text(SolveQuality value);

// Exact, case-sensitive matches; the fallbacks are solved_local, local_only,
// not_published, exact_local, NotApplicable and Incomplete.
LibrarySourceKind parse_library_source_kind(std::string_view text);
LibrarySyncState parse_library_sync_state(std::string_view text);
LibraryPublishState parse_library_publish_state(std::string_view text);
LibrarySolveStatus parse_library_solve_status(std::string_view text);
LibraryRunoutMode parse_library_runout_mode(std::string_view text);
SolveQuality parse_solve_quality(std::string_view text);

// The exact statuses follow the sync state, unless the status says the record
// is only related or in error: local_only → exact_local, sync_pending →
// exact_sync_pending, synced → exact_synced, sync_error → error.
LibrarySolveStatus solve_status_for_sync_state(LibrarySolveStatus stored, LibrarySyncState sync);

// A library row without its seven JSON parts and without `last_error`; the
// fields stand in the order the summary's JSON form writes them.
struct SolveLibrarySummary {
  std::string id;
  std::optional<std::string> remote_id;
  std::string exact_fingerprint;
  std::string family_fingerprint;
  std::optional<std::string> study_id;
  std::optional<std::string> study_name;
  Timestamp created_at{};
  Timestamp updated_at{};
  LibrarySourceKind source_kind = LibrarySourceKind::SolvedLocal;
  LibrarySyncState sync_state = LibrarySyncState::LocalOnly;
  LibraryPublishState publish_state = LibraryPublishState::NotPublished;
  LibrarySolveStatus solve_status = LibrarySolveStatus::ExactLocal;
  std::optional<std::string> published_lab_slug;
  std::optional<double> final_exploitability;
  bool is_true_exploitability = false;
  std::string exploitability_label;
  // Stored and read as signed 64-bit integers without a range check.
  std::int64_t iterations_completed = 0;
  std::int64_t total_iterations = 0;
  std::int64_t elapsed_ms = 0;
  std::int64_t tree_node_count = 0;
  std::int64_t tree_terminal_count = 0;
  std::int64_t oop_combo_count = 0;
  std::int64_t ip_combo_count = 0;
  std::vector<std::string> tags;
  std::optional<Timestamp> last_synced_at;
  std::optional<Timestamp> last_published_at;
  std::optional<std::string> last_sync_error;
  LibraryRunoutMode runout_mode = LibraryRunoutMode::NotApplicable;
  std::uint32_t runouts_total = 0;
  std::uint32_t runouts_used = 0;
  std::optional<std::string> runout_warning;
  SolveQuality solve_quality = SolveQuality::Incomplete;

  bool operator==(const SolveLibrarySummary&) const = default;
};

// The full row: the summary and the seven parts kept as JSON columns.
struct SolveLibraryRecord {
  SolveLibrarySummary summary;
  domain::SpotConfig spot;
  domain::GameTree tree;
  domain::PlayerRange range_oop;
  domain::PlayerRange range_ip;
  solver::SolveState state;
  solver::StrategyMap strategy;
  solver::EVMap ev;
  std::optional<std::string> last_error;

  bool operator==(const SolveLibraryRecord&) const = default;
};

// The listing's filter; every field optional.
struct SolveLibraryListFilter {
  std::optional<SolveQuality> solve_quality;
  std::optional<LibraryRunoutMode> runout_mode;
  std::optional<std::string> study_id;
  std::optional<std::string> search;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;

  bool operator==(const SolveLibraryListFilter&) const = default;
};

struct SolveLibraryPage {
  std::vector<SolveLibrarySummary> items;
  std::uint64_t total = 0;
};

struct SolveLibraryLookup {
  std::string exact_fingerprint;
  std::string family_fingerprint;
  std::optional<SolveLibrarySummary> exact;
  std::vector<SolveLibrarySummary> related;
};

// One stored solver checkpoint; nothing in this program writes them yet, but
// files from elsewhere may carry some.
struct SolveCheckpoint {
  std::int64_t iteration = 0;
  std::vector<std::uint8_t> regret_data;
  std::vector<std::uint8_t> cumulative_data;
  double cumulative_weight = 0.0;
};

}  // namespace veltraxin::persistence
