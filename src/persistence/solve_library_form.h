/*
 * Declares how the solve library types map to JSON: lenient readers for two enumerations, name
 * tables for four others, and field lists that bind each JSON key to a struct member as required,
 * optional or defaulted. The json library's to_text, from_value and scalar reader are given these
 * specialisations, and the functions at the end are entry points over them.
 */
#pragma once
// The JSON forms of the solve library: the 32-key summary with its
// enumerations, the full record as `load_local_solve_record` returns it, the
// lookup and page results, and the reader of the list filter.

#include <array>
#include <string>
#include <string_view>
#include <tuple>

#include "core/result.h"
#include "json/record.h"
#include "json/timestamp.h"
#include "persistence/solve_library_record.h"

namespace veltraxin::persistence {

// The two enumerations of the list filter are read leniently: a JSON string
// that names no variant reads as Incomplete / NotApplicable; anything but a
// string (or null, for none) is refused.
struct LenientSolveQualityKind {
  using value_type = SolveQuality;
  // Used as the expected-kind text in the type error when the JSON value is not a string.
  static constexpr std::string_view expecting = "a string";
  template <bool S>
  static Status read(const json::BasicValue<S>& v, SolveQuality& out) {
    if (!v.is_string()) return Error{json::invalid_type(json::describe(v), expecting)};
    // Any string is handed to parse_solve_quality, so only a value that is not a string fails
    // here.
    out = parse_solve_quality(v.as_string());
    return {};
  }
  static Status read(json::TextReader& r, SolveQuality& out) {
    // The text-stream reader uses this same kind through read_scalar_text.
    return json::read_scalar_text<LenientSolveQualityKind>(r, out);
  }
  static void write(std::string& out, SolveQuality v) {
    // Writes the canonical text of the parsed variant, so an unknown string that read as the
    // fallback comes back out as that variant's own text, not the original string.
    json::write_string(out, solve_quality_text(v));
  }
  static json::Value to_value(SolveQuality v) { return json::Value(solve_quality_text(v)); }
};

// Same lenient scheme as LenientSolveQualityKind, applied to LibraryRunoutMode.
struct LenientRunoutModeKind {
  using value_type = LibraryRunoutMode;
  static constexpr std::string_view expecting = "a string";
  template <bool S>
  static Status read(const json::BasicValue<S>& v, LibraryRunoutMode& out) {
    if (!v.is_string()) return Error{json::invalid_type(json::describe(v), expecting)};
    out = parse_library_runout_mode(v.as_string());
    return {};
  }
  static Status read(json::TextReader& r, LibraryRunoutMode& out) {
    return json::read_scalar_text<LenientRunoutModeKind>(r, out);
  }
  static void write(std::string& out, LibraryRunoutMode v) {
    json::write_string(out, library_runout_mode_text(v));
  }
  static json::Value to_value(LibraryRunoutMode v) {
    return json::Value(library_runout_mode_text(v));
  }
};

}  // namespace veltraxin::persistence

namespace veltraxin::json {

// The JSON spellings of four library enumerations, given as EnumForm name tables. Each array size
// is set to the number of names listed.
template <>
struct EnumForm<persistence::LibrarySourceKind> {
  static constexpr std::array<std::string_view, 4> names{"manual", "imported", "solved_local",
                                                         "synced"};
};
template <>
struct EnumForm<persistence::LibrarySyncState> {
  static constexpr std::array<std::string_view, 4> names{"local_only", "sync_pending", "synced",
                                                         "sync_error"};
};
template <>
struct EnumForm<persistence::LibraryPublishState> {
  static constexpr std::array<std::string_view, 5> names{
      "not_published", "publish_pending", "published", "publish_error", "blocked_projection"};
};
template <>
struct EnumForm<persistence::LibrarySolveStatus> {
  static constexpr std::array<std::string_view, 7> names{
      "exact_local",  "exact_sync_pending", "exact_synced", "related",
      "no_available", "resolving",          "error"};
};

template <>
struct RecordForm<persistence::SolveLibrarySummary> {
  using S = persistence::SolveLibrarySummary;
  static constexpr std::string_view name = "SolveLibrarySummary";
  // Thirty-two keys. runout_mode and solve_quality use the lenient kinds above, so an unrecognised
  // string in either reads as the fallback variant instead of failing.
  static constexpr auto fields = std::make_tuple(
      required("id", &S::id), optional("remote_id", &S::remote_id),
      required("exact_fingerprint", &S::exact_fingerprint),
      required("family_fingerprint", &S::family_fingerprint), optional("study_id", &S::study_id),
      optional("study_name", &S::study_name), required("created_at", &S::created_at),
      required("updated_at", &S::updated_at), required("source_kind", &S::source_kind),
      required("sync_state", &S::sync_state), required("publish_state", &S::publish_state),
      required("solve_status", &S::solve_status),
      optional("published_lab_slug", &S::published_lab_slug),
      optional("final_exploitability", &S::final_exploitability),
      required("is_true_exploitability", &S::is_true_exploitability),
      required("exploitability_label", &S::exploitability_label),
      required("iterations_completed", &S::iterations_completed),
      required("total_iterations", &S::total_iterations), required("elapsed_ms", &S::elapsed_ms),
      required("tree_node_count", &S::tree_node_count),
      required("tree_terminal_count", &S::tree_terminal_count),
      required("oop_combo_count", &S::oop_combo_count),
      required("ip_combo_count", &S::ip_combo_count), required("tags", &S::tags),
      optional("last_synced_at", &S::last_synced_at),
      optional("last_published_at", &S::last_published_at),
      optional("last_sync_error", &S::last_sync_error),
      required<persistence::LenientRunoutModeKind>("runout_mode", &S::runout_mode),
      required("runouts_total", &S::runouts_total), required("runouts_used", &S::runouts_used),
      optional("runout_warning", &S::runout_warning),
      required<persistence::LenientSolveQualityKind>("solve_quality", &S::solve_quality));
};

// The record as `load_local_solve_record` returns it (`last_error` is not
// part of it).
template <>
struct RecordForm<persistence::SolveLibraryRecord> {
  using R = persistence::SolveLibraryRecord;
  static constexpr std::string_view name = "SolveLibraryRecord";
  // Eight keys, all required. The summary nests under summary through the form above.
  static constexpr auto fields =
      std::make_tuple(required("summary", &R::summary), required("state", &R::state),
                      required("strategy", &R::strategy), required("ev", &R::ev),
                      required("spot", &R::spot), required("tree", &R::tree),
                      required("range_oop", &R::range_oop), required("range_ip", &R::range_ip));
};

template <>
struct RecordForm<persistence::SolveLibraryLookup> {
  using L = persistence::SolveLibraryLookup;
  // The JSON name, LibraryLookupResult, differs from the C++ type name SolveLibraryLookup.
  static constexpr std::string_view name = "LibraryLookupResult";
  // exact is optional, so a lookup without an exact match still has a form. related is required.
  static constexpr auto fields =
      std::make_tuple(required("exact_fingerprint", &L::exact_fingerprint),
                      required("family_fingerprint", &L::family_fingerprint),
                      optional("exact", &L::exact), required("related", &L::related));
};

template <>
struct RecordForm<persistence::SolveLibraryPage> {
  using P = persistence::SolveLibraryPage;
  static constexpr std::string_view name = "LibraryPage";
  // Two required keys: the items list and the total count.
  static constexpr auto fields =
      std::make_tuple(required("items", &P::items), required("total", &P::total));
};

// Every key defaults to none, in the object and in the positional form (an
// array of zero to six values).
template <>
struct RecordForm<persistence::SolveLibraryListFilter> {
  using F = persistence::SolveLibraryListFilter;
  static constexpr std::string_view name = "SolveLibraryListFilter";
  // Tuple order is the positional order, so the array ["x"] sets only solve_quality, and since "x"
  // names no variant, to Incomplete. Through OptionalOf, a JSON null leaves an enumeration at
  // none.
  static constexpr auto fields = std::make_tuple(
      defaulted<OptionalOf<persistence::LenientSolveQualityKind>>("solve_quality",
                                                                  &F::solve_quality),
      defaulted<OptionalOf<persistence::LenientRunoutModeKind>>("runout_mode", &F::runout_mode),
      defaulted("study_id", &F::study_id), defaulted("search", &F::search),
      defaulted("limit", &F::limit), defaulted("offset", &F::offset));
};

}  // namespace veltraxin::json

namespace veltraxin::persistence {

// Each writer hands its value to json::to_text, which picks the matching record form above.
std::string write_library_lookup_result_json(const SolveLibraryLookup& lookup);
std::string write_library_page_json(const SolveLibraryPage& page);
std::string write_local_solve_record_json(const SolveLibraryRecord& record);

// The `filter` argument of `list_solve_library`: none or null gives the empty
// filter; an object or array is read by the form above; any other kind fails
// with the expecting text "struct SolveLibraryListFilter".
Result<SolveLibraryListFilter> read_solve_library_list_filter(const json::Value* value);

}  // namespace veltraxin::persistence
