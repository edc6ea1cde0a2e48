/*
 * Runs the solve library store against a temporary database: building the list filter clause,
 * paging and searching, reading damaged or unknown cells, full record round trips, family lookups,
 * the merge rules of an upsert, checkpoints, and the error for a closed database. Rows come either
 * from sample_record through the store's own writers or from insert_raw, which writes SQL directly
 * so the readers meet values the writers would never produce. Each test builds its own database,
 * so no state is shared between tests. Ordering checks rely on updated_at, which sample_record
 * sets from the minute it is given.
 */
#include "persistence/solve_library_store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/clock.h"
#include "core/log.h"
#include "domain/tree_builder.h"
#include "persistence/stored_timestamp.h"
#include "support/temp_database.h"

namespace veltraxin::persistence {
namespace {

using testing::TempDatabase;

// Gives timestamps one minute apart, so the minute passed to sample_record decides the
// newest-first order.
Timestamp at_minute(int minute) {
  return *parse_rfc3339(fmt::format("2024-05-01T10:{:02}:00Z", minute));
}

// Builds a complete record whose id, solve id and fingerprints all derive from exact, so several
// records can share one family and still be told apart by name.
SolveLibraryRecord sample_record(const std::string& exact, const std::string& family, int minute) {
  SolveLibraryRecord r;
  r.spot.stack_effective = 100;
  r.spot.pot_initial = 10;
  r.tree = domain::build_game_tree(r.spot, domain::BetSizeRule{{0.5}, false, 1, std::nullopt});
  r.range_oop.combos = {{"AsKs", 1.0}};
  r.range_ip.combos = {{"QhQd", 0.5}};
  r.state.solve_id = "solve-" + exact;
  r.state.iteration = 10;
  r.state.max_iterations = 100;
  r.strategy.data["root:AsKs"] = {{0, 0.25}, {1, 0.75}};
  r.ev.data["root.0"] = {{"AsKs", 1.5}};
  SolveLibrarySummary& s = r.summary;
  s.id = "id-" + exact;
  s.exact_fingerprint = exact;
  s.family_fingerprint = family;
  // Setting created_at and updated_at to the same minute lets tests check which of the two a merge
  // kept.
  s.created_at = s.updated_at = at_minute(minute);
  s.exploitability_label = "Conv. proxy (avg regret)";
  s.iterations_completed = 10;
  s.total_iterations = 100;
  s.solve_quality = SolveQuality::Noisy;
  return r;
}

// A row written straight into the table, for the readers' damaged-cell cases.
void insert_raw(TempDatabase& db, const std::string& exact, const std::string& overrides) {
  // The placeholder {0} is exact and {1} is the SET list; braces are doubled because fmt reads
  // single braces as fields. An empty overrides string becomes the no-op id = id, so the appended
  // UPDATE is always valid SQL. Every JSON column holds an empty object, and study_name is "Study
  // " plus exact.
  db.exec(fmt::format(
      "INSERT INTO solve_library (id, exact_fingerprint, family_fingerprint, study_name, "
      "created_at, updated_at, source_kind, sync_state, solve_status, spot_json, tree_json, "
      "range_oop_json, range_ip_json, state_json, strategy_json, ev_json) VALUES ('id-{0}', "
      "'{0}', 'fam', 'Study {0}', '2024-05-01T10:00:00+00:00', '2024-05-01T10:00:00+00:00', "
      "'solved_local', 'local_only', 'exact_local', '{{}}', '{{}}', '{{}}', '{{}}', '{{}}', "
      "'{{}}', "
      "'{{}}'); UPDATE solve_library SET {1} WHERE exact_fingerprint = '{0}'",
      exact, overrides.empty() ? "id = id" : overrides));
}

TEST(LibraryListClause, NumbersFiltersInFixedOrderAndBindsEveryValue) {
  struct Case {
    SolveLibraryListFilter filter;
    std::string clause;
    std::vector<SqlValue> values;
  };
  SolveLibraryListFilter all;
  all.solve_quality = SolveQuality::Converged;
  all.runout_mode = LibraryRunoutMode::ApproximateSampled;
  all.study_id = "s1";
  // Everything around abc is trimmed, so only abc is bound below.
  all.search =
      " \xC2\xA0"
      "abc\t";
  SolveLibraryListFilter study_only;
  study_only.study_id = "s'1";
  SolveLibraryListFilter blank_search;
  blank_search.search = "  \n ";
  // Placeholders are numbered in a fixed order of quality, runout, study, then search, counting
  // only the filters present. A search binds two values: %abc% for study_name, matching anywhere,
  // and abc% for exact_fingerprint, matching as a prefix. A study id containing a quote is bound
  // as a value, never spliced into the clause, and a search that is only whitespace adds nothing.
  const Case cases[] = {
      {{}, "", {}},
      {study_only, " AND study_id = ?1", {sql_text("s'1")}},
      {blank_search, "", {}},
      {all,
       " AND solve_quality = ?1 AND runout_mode = ?2 AND study_id = ?3 AND (study_name LIKE ?4 "
       "OR exact_fingerprint LIKE ?5)",
       {sql_text("Converged"), sql_text("ApproximateSampled"), sql_text("s1"), sql_text("%abc%"),
        sql_text("abc%")}},
  };
  for (const auto& c : cases) {
    auto built = build_library_list_clause(c.filter);
    EXPECT_EQ(built.clause, c.clause);
    EXPECT_EQ(built.values, c.values);
  }
}

TEST(LibraryListing, PagesNewestFirstWithDefaultCapAndFullTotal) {
  TempDatabase db;
  // Row i is stamped at minute i, so e59 is the newest and e00 the oldest.
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(upsert_library_row(db.db(), sample_record(fmt::format("e{:02}", i), "f", i)).ok());
  }
  struct Case {
    std::optional<std::uint32_t> limit, offset;
    std::size_t items;
    std::string first;
  };
  // No limit gives the default of 50 items. A limit of 0 gives none. With limit 10 and offset 55
  // only five rows remain, and since the order is newest first, position 55 is e(59 - 55) = e04.
  // An offset past the end gives an empty page. In every case total counts all 60 matching rows
  // and ignores paging.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 50, "e59"},
      {0, std::nullopt, 0, ""},
      {10, 55, 5, "e04"},
      {10, 100, 0, ""},
  };
  for (const auto& c : cases) {
    SolveLibraryListFilter filter;
    filter.limit = c.limit;
    filter.offset = c.offset;
    auto page = list_library_records(db.db(), filter);
    ASSERT_TRUE(page.ok()) << page.error().message;
    EXPECT_EQ(page->total, 60u);
    ASSERT_EQ(page->items.size(), c.items);
    if (c.items > 0) {
      EXPECT_EQ(page->items.front().exact_fingerprint, c.first);
    }
  }
}

TEST(LibraryListing, LimitAboveTheCapListsFiveHundred) {
  TempDatabase db;
  // A recursive CTE writes 501 bare rows with placeholder texts in timestamp and JSON columns; the
  // listing still succeeds, showing that summary reads do not decode those JSON columns.
  db.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 501) "
      "INSERT INTO solve_library (id, exact_fingerprint, family_fingerprint, created_at, "
      "updated_at, source_kind, sync_state, solve_status, spot_json, tree_json, range_oop_json, "
      "range_ip_json, state_json, strategy_json, ev_json) SELECT 'id' || i, 'e' || i, 'f', 't', "
      "'t', 'x', 'x', 'x', '', '', '', '', '', '', '' FROM n");
  SolveLibraryListFilter filter;
  // A limit of 1000 is capped at 500 items, while total still reports all 501.
  filter.limit = 1000;
  auto page = list_library_records(db.db(), filter);
  ASSERT_TRUE(page.ok()) << page.error().message;
  EXPECT_EQ(page->items.size(), 500u);
  EXPECT_EQ(page->total, 501u);
}

TEST(LibraryListing, SearchMatchesStudyNameAnywhereAndFingerprintPrefix) {
  TempDatabase db;
  insert_raw(db, "abc123", "study_name = 'x'");
  insert_raw(db, "zabc", "study_name = 'My ABC study'");
  insert_raw(db, "qqq", "study_name = 'nothing'");
  insert_raw(db, "rrr", "study_name = 'half 50 pot'");
  insert_raw(db, "sss", "study_name = 'a 5000 spot'");
  struct Case {
    std::string search;
    std::vector<std::string> found;
  };
  // "  abc " is trimmed, then matches abc123 by fingerprint prefix and zabc by its study name,
  // case-insensitively. The % in "50%" reaches LIKE as a wildcard, so it matches both "half 50
  // pot" and "a 5000 spot". A blank search matches every row. A search holding SQL text is bound
  // as a value and matches nothing.
  const Case cases[] = {
      {"  abc ", {"abc123", "zabc"}},
      {"50%", {"rrr", "sss"}},
      {"   ", {"abc123", "qqq", "rrr", "sss", "zabc"}},
      {"'; DROP TABLE solve_library; --", {}},
  };
  for (const auto& c : cases) {
    SolveLibraryListFilter filter;
    filter.search = c.search;
    auto page = list_library_records(db.db(), filter);
    ASSERT_TRUE(page.ok()) << page.error().message;
    std::vector<std::string> found;
    for (const auto& item : page->items) found.push_back(item.exact_fingerprint);
    // Sorted because the raw rows share one updated_at, so their listing order is not fixed.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.found) << c.search;
    EXPECT_EQ(page->total, c.found.size());
  }
}

TEST(LibraryListing, FiltersCombine) {
  TempDatabase db;
  insert_raw(db, "a",
             "solve_quality = 'Converged', runout_mode = 'FullEnumeration', study_id = 's'");
  insert_raw(db, "b", "solve_quality = 'Converged', runout_mode = 'FullEnumeration'");
  insert_raw(db, "c", "solve_quality = 'Noisy', runout_mode = 'FullEnumeration', study_id = 's'");
  SolveLibraryListFilter filter;
  filter.solve_quality = SolveQuality::Converged;
  filter.runout_mode = LibraryRunoutMode::FullEnumeration;
  filter.study_id = "s";
  // "Study" matches every raw row's study name, so the other three filters alone must narrow the
  // rows to a.
  filter.search = "Study";
  auto page = list_library_records(db.db(), filter);
  ASSERT_TRUE(page.ok()) << page.error().message;
  ASSERT_EQ(page->items.size(), 1u);
  EXPECT_EQ(page->items[0].exact_fingerprint, "a");
}

TEST(LibraryRows, UnknownTextsReadAsFallbacksAndStatusFollowsSyncInSummaries) {
  TempDatabase db;
  // None of these texts is a known spelling: each reads as its fallback instead of failing the
  // load.
  insert_raw(db, "e1",
             "source_kind = 'Manual', sync_state = '', solve_quality = 'converged', "
             "publish_state = '?', runout_mode = 'full', solve_status = 'no_available'");
  insert_raw(db, "e2", "sync_state = 'synced', solve_status = 'no_available'");
  insert_raw(db, "e3", "sync_state = 'synced', solve_status = 'related'");
  insert_raw(db, "e4", "sync_state = 'sync_error', solve_status = 'resolving'");
  auto e1 = load_library_summary_by_fingerprint(db.db(), "e1");
  ASSERT_TRUE(e1.ok()) << e1.error().message;
  EXPECT_EQ((*e1)->source_kind, LibrarySourceKind::SolvedLocal);
  EXPECT_EQ((*e1)->sync_state, LibrarySyncState::LocalOnly);
  EXPECT_EQ((*e1)->publish_state, LibraryPublishState::NotPublished);
  EXPECT_EQ((*e1)->runout_mode, LibraryRunoutMode::NotApplicable);
  EXPECT_EQ((*e1)->solve_quality, SolveQuality::Incomplete);
  // In a summary the status follows sync_state: local_only turns the stored no_available into
  // ExactLocal.
  EXPECT_EQ((*e1)->solve_status, LibrarySolveStatus::ExactLocal);

  struct Case {
    std::string exact;
    LibrarySolveStatus summary, full;
  };
  // The summary column gives the status derived from sync_state (synced gives ExactSynced,
  // sync_error gives Error), except that related stays Related; full is the stored text parsed as
  // it is.
  const Case cases[] = {
      {"e2", LibrarySolveStatus::ExactSynced, LibrarySolveStatus::NoAvailable},
      {"e3", LibrarySolveStatus::Related, LibrarySolveStatus::Related},
      {"e4", LibrarySolveStatus::Error, LibrarySolveStatus::Resolving},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((*load_library_summary_by_fingerprint(db.db(), c.exact))->solve_status, c.summary);
    // The full read also decodes the JSON columns, which hold "{}" here:
    // only the summary carries the status under test.
    auto full = db.scalar("SELECT solve_status FROM solve_library WHERE exact_fingerprint = '" +
                          c.exact + "'");
    EXPECT_EQ(parse_library_solve_status(full), c.full);
  }
}

TEST(LibraryRows, DamagedCellsReadTolerantlyOrFailWithConversionText) {
  TempDatabase db;
  ASSERT_TRUE(upsert_library_row(db.db(), sample_record("e1", "f", 1)).ok());
  // Both counts exceed u32. The expected values show they keep the low 32 bits: 4294967296 reads
  // as 0 and 4294967299 as 3. Tags that are not JSON read as empty, and an unreadable created_at
  // reads as the current time.
  db.exec(
      "UPDATE solve_library SET tags = 'not json', runouts_total = 4294967296, "
      "runouts_used = 4294967299, created_at = 'never'");
  auto before = now_utc();
  auto summary = load_library_summary_by_fingerprint(db.db(), "e1");
  ASSERT_TRUE(summary.ok()) << summary.error().message;
  EXPECT_TRUE((*summary)->tags.empty());
  EXPECT_EQ((*summary)->runouts_total, 0u);
  EXPECT_EQ((*summary)->runouts_used, 3u);
  EXPECT_GE((*summary)->created_at, before);

  // A broken tree_json fails only the full record read, which decodes it; the summary read skips
  // that column and still succeeds.
  db.exec("UPDATE solve_library SET tree_json = '{'");
  auto full = load_library_record_by_fingerprint(db.db(), "e1");
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().message.rfind("Conversion error from type Text at index: 0, ", 0), 0u)
      << full.error().message;
  EXPECT_TRUE(load_library_summary_by_fingerprint(db.db(), "e1").ok());

  // A blob in tags is a hard error naming column index 12. The listing reports the same error
  // wrapped in a conversion-error prefix.
  db.exec("UPDATE solve_library SET tags = x'00'");
  auto single = load_library_summary_by_fingerprint(db.db(), "e1");
  EXPECT_EQ(single.error().message, "Invalid column type Blob at index: 12, name: tags");
  auto page = list_library_records(db.db(), {});
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error().message,
            "Conversion error from type Text at index: 0, Invalid column type Blob at index: 12, "
            "name: tags");
}

TEST(LibraryRows, FullRecordRoundTripsThroughItsColumns) {
  TempDatabase db;
  SolveLibraryRecord record = sample_record("e1", "f", 1);
  record.summary.remote_id = "r";
  // The embedded quote checks that tags survive their JSON encoding in the column.
  record.summary.tags = {"a", "b\"c"};
  record.summary.final_exploitability = 0.25;
  record.summary.last_synced_at = at_minute(5);
  record.summary.runouts_total = 48;
  record.summary.runout_warning = "w";
  record.last_error = "boom";
  ASSERT_TRUE(upsert_library_row(db.db(), record).ok());
  auto read = load_library_record_by_id(db.db(), "id-e1");
  ASSERT_TRUE(read.ok()) << read.error().message;
  ASSERT_TRUE(read->has_value());
  // last_error is set and survives, so the column form keeps it even though the local JSON form
  // drops it.
  EXPECT_EQ(**read, record);
  // An unknown id gives success with an empty optional, not an error.
  EXPECT_FALSE(load_library_record_by_id(db.db(), "nobody")->has_value());
}

TEST(LibraryRelated, NewestOfTheFamilyWithoutTheExactRowAtMostTheLimit) {
  TempDatabase db;
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(upsert_library_row(db.db(), sample_record(fmt::format("e{}", i), "fam", i)).ok());
  }
  // Newest of all rows but in another family, so it must not appear among the related rows.
  ASSERT_TRUE(upsert_library_row(db.db(), sample_record("other", "elsewhere", 30)).ok());
  auto lookup = lookup_library_records(db.db(), "e7", "fam");
  ASSERT_TRUE(lookup.ok()) << lookup.error().message;
  ASSERT_TRUE(lookup->exact.has_value());
  EXPECT_EQ(lookup->exact->exact_fingerprint, "e7");
  std::vector<std::string> related;
  for (const auto& s : lookup->related) related.push_back(s.exact_fingerprint);
  // Related rows are the family's other rows, newest first, at most five: e7 is left out as the
  // exact match and e1 and e0 fall past the limit.
  EXPECT_EQ(related, (std::vector<std::string>{"e6", "e5", "e4", "e3", "e2"}));

  auto missing = lookup_library_records(db.db(), "never", "lonely");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->exact.has_value());
  EXPECT_TRUE(missing->related.empty());
  // A lookup that finds nothing still echoes both fingerprints it was asked for.
  EXPECT_EQ(missing->exact_fingerprint, "never");
  EXPECT_EQ(missing->family_fingerprint, "lonely");
}

TEST(LibraryUpsert, NewFingerprintIsStoredUnchanged) {
  TempDatabase db;
  SolveLibraryRecord record = sample_record("e1", "f", 1);
  record.summary.solve_status = LibrarySolveStatus::NoAvailable;
  auto stored = upsert_library_record(db.db(), record);
  ASSERT_TRUE(stored.ok()) << stored.error().message;
  EXPECT_EQ(*stored, record);
}

TEST(LibraryUpsert, SecondSaveKeepsIdentityAndReplacesTheResult) {
  TempDatabase db;
  ASSERT_TRUE(upsert_library_record(db.db(), sample_record("e1", "f", 1)).ok());
  // Same fingerprint with a new id and minute: the stored id and created_at win, while updated_at
  // and the solve results come from the new record, and the table keeps a single row.
  SolveLibraryRecord again = sample_record("e1", "f", 9);
  again.summary.id = "another-id";
  again.summary.iterations_completed = 77;
  again.summary.solve_quality = SolveQuality::Converged;
  again.state.iteration = 77;
  auto stored = upsert_library_record(db.db(), again);
  ASSERT_TRUE(stored.ok()) << stored.error().message;
  EXPECT_EQ(stored->summary.id, "id-e1");
  EXPECT_EQ(stored->summary.created_at, at_minute(1));
  EXPECT_EQ(stored->summary.updated_at, at_minute(9));
  EXPECT_EQ(stored->summary.iterations_completed, 77);
  EXPECT_EQ(stored->summary.solve_quality, SolveQuality::Converged);
  EXPECT_EQ(stored->state.iteration, 77u);
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM solve_library"), "1");
}

TEST(LibraryUpsert, LocalResolveKeepsStoredStudyTagsAndRemoteInformation) {
  TempDatabase db;
  SolveLibraryRecord published = sample_record("e1", "f", 1);
  published.summary.study_id = "s1";
  published.summary.study_name = "Study";
  published.summary.tags = {"t"};
  published.summary.remote_id = "remote";
  published.summary.source_kind = LibrarySourceKind::Synced;
  published.summary.sync_state = LibrarySyncState::Synced;
  published.summary.publish_state = LibraryPublishState::Published;
  published.summary.published_lab_slug = "slug";
  published.summary.last_synced_at = at_minute(2);
  published.summary.last_published_at = at_minute(3);
  published.summary.last_sync_error = "old";
  ASSERT_TRUE(upsert_library_row(db.db(), published).ok());

  SolveLibraryRecord local = sample_record("e1", "f", 9);
  // The local record carries no study, tags or remote fields, so the stored ones are kept, and the
  // status is derived from the kept Synced state as ExactSynced.
  auto stored = upsert_library_record(db.db(), local);
  ASSERT_TRUE(stored.ok()) << stored.error().message;
  const auto& s = stored->summary;
  EXPECT_EQ(s.study_id, "s1");
  EXPECT_EQ(s.study_name, "Study");
  EXPECT_EQ(s.tags, std::vector<std::string>{"t"});
  EXPECT_EQ(s.remote_id, "remote");
  EXPECT_EQ(s.source_kind, LibrarySourceKind::Synced);
  EXPECT_EQ(s.publish_state, LibraryPublishState::Published);
  EXPECT_EQ(s.published_lab_slug, "slug");
  EXPECT_EQ(s.last_synced_at, at_minute(2));
  EXPECT_EQ(s.last_published_at, at_minute(3));
  EXPECT_EQ(s.last_sync_error, "old");
  EXPECT_EQ(s.solve_status, LibrarySolveStatus::ExactSynced);

  SolveLibraryRecord own_remote = sample_record("e1", "f", 10);
  // A record arriving with its own non-local sync state replaces the stored sync fields instead of
  // merging them: remote_id comes out empty and the status becomes ExactSyncPending.
  own_remote.summary.sync_state = LibrarySyncState::SyncPending;
  auto replaced = upsert_library_record(db.db(), own_remote);
  ASSERT_TRUE(replaced.ok());
  EXPECT_FALSE(replaced->summary.remote_id.has_value());
  EXPECT_EQ(replaced->summary.sync_state, LibrarySyncState::SyncPending);
  EXPECT_EQ(replaced->summary.solve_status, LibrarySolveStatus::ExactSyncPending);
}

// The texts save answers the summary without reading its row back; it must
// be the summary that reading it back gives, for a new row (a clock time with
// more precision than the column keeps, a NaN exploitability) and for a row
// merged with a stored one.
TEST(LibraryUpsert, TextsSaveAnswersTheSummaryTheRowReadsBackAs) {
  TempDatabase db;
  auto tree = std::make_shared<const std::string>(R"({"root_id":"root"})");
  const solver::SolveResultTexts texts{
      std::make_shared<const std::string>(R"({"data":{"root:AsKs":{"0":1.0}}})"),
      std::make_shared<const std::string>(R"({"data":{"root.0":{"AsKs":1.5}}})")};
  auto read_back = [&](const std::string& exact) {
    auto row = load_library_summary_by_fingerprint(db.db(), exact);
    EXPECT_TRUE(row.ok() && row->has_value());
    return row.ok() && row->has_value() ? **row : SolveLibrarySummary{};
  };

  SolveLibraryRecord fresh = sample_record("e1", "f", 1);
  // now_utc carries more precision than the stored column, and NaN must come back the same way, so
  // the answer has to already be in the form the row reads back as.
  fresh.summary.created_at = fresh.summary.updated_at = now_utc();
  fresh.summary.final_exploitability = std::nan("");
  fresh.summary.tags = {"a", "b\"c"};
  auto answered = upsert_library_record_texts(db.db(), fresh, tree, texts);
  ASSERT_TRUE(answered.ok()) << answered.error().message;
  EXPECT_EQ(*answered, read_back("e1"));
  // The prepared texts are written verbatim into their columns, not re-encoded.
  EXPECT_EQ(db.scalar("SELECT strategy_json FROM solve_library"), *texts.strategy);
  EXPECT_EQ(db.scalar("SELECT ev_json FROM solve_library"), *texts.ev);
  EXPECT_EQ(db.scalar("SELECT tree_json FROM solve_library"), *tree);

  SolveLibraryRecord published = sample_record("e2", "f", 1);
  published.summary.remote_id = "remote";
  published.summary.sync_state = LibrarySyncState::Synced;
  published.summary.last_synced_at = now_utc();
  published.summary.study_id = "s1";
  ASSERT_TRUE(upsert_library_row(db.db(), published).ok());
  SolveLibraryRecord local = sample_record("e2", "f", 9);
  local.summary.final_exploitability = 2.5;
  // Merges over a stored published row, so the answer must also hold the kept id and study.
  auto merged = upsert_library_record_texts(db.db(), local, tree, texts);
  ASSERT_TRUE(merged.ok()) << merged.error().message;
  EXPECT_EQ(merged->id, "id-e2");
  EXPECT_EQ(merged->study_id, "s1");
  EXPECT_EQ(*merged, read_back("e2"));
}

TEST(LibraryUpsert, IncompleteSolveDoesNotReplaceABetterStoredOne) {
  TempDatabase db;
  SolveLibraryRecord good = sample_record("e1", "f", 1);
  good.summary.solve_quality = SolveQuality::Converged;
  ASSERT_TRUE(upsert_library_record(db.db(), good).ok());
  SolveLibraryRecord failed = sample_record("e1", "f", 5);
  failed.summary.solve_quality = SolveQuality::Incomplete;
  failed.summary.iterations_completed = 0;
  log::Capture capture;
  // An Incomplete solve over a Converged one leaves the stored record in place, updated_at
  // included, and logs exactly one warning.
  auto stored = upsert_library_record(db.db(), failed);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored->summary.solve_quality, SolveQuality::Converged);
  EXPECT_EQ(stored->summary.iterations_completed, 10);
  EXPECT_EQ(stored->summary.updated_at, at_minute(1));
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].level, log::Level::Warn);

  // Over an equally incomplete record the new one replaces as usual.
  ASSERT_TRUE(upsert_library_record(db.db(), sample_record("e2", "f", 1)).ok());
  db.exec("UPDATE solve_library SET solve_quality = 'Incomplete' WHERE exact_fingerprint = 'e2'");
  SolveLibraryRecord again = sample_record("e2", "f", 7);
  again.summary.solve_quality = SolveQuality::Incomplete;
  // When the stored row is also Incomplete, the new save goes through and takes its updated_at of
  // minute 7.
  EXPECT_EQ(upsert_library_record(db.db(), again)->summary.updated_at, at_minute(7));
}

TEST(LibraryUpsert, IdTakenByAnotherFingerprintFailsAndChangesNothing) {
  TempDatabase db;
  ASSERT_TRUE(upsert_library_row(db.db(), sample_record("e1", "f", 1)).ok());
  SolveLibraryRecord clash = sample_record("e2", "f", 2);
  clash.summary.id = "id-e1";
  // upsert_library_row matches on fingerprint, so reusing another row's id breaks the unique id
  // and nothing is written.
  auto written = upsert_library_row(db.db(), clash);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "UNIQUE constraint failed: solve_library.id");
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM solve_library"), "1");
}

TEST(LibraryCheckpoints, NewestOfTheHashOrNone) {
  TempDatabase db;
  EXPECT_FALSE(load_latest_checkpoint(db.db(), "h")->has_value());
  // Columns are filled by position, with iteration fourth, regret_data fifth and cumulative_weight
  // seventh. c3 is the newest row but has another hash.
  db.exec(
      "INSERT INTO solve_checkpoints VALUES ('c1', 's', 'h', 10, x'01', x'02', 1, "
      "'2024-01-01T00:00:00+00:00'), ('c2', 's', 'h', 20, x'03', x'04', 2.5, "
      "'2024-01-02T00:00:00+00:00'), ('c3', 's', 'other', 30, x'', x'', 1, "
      "'2024-01-03T00:00:00+00:00')");
  auto latest = load_latest_checkpoint(db.db(), "h");
  ASSERT_TRUE(latest.ok()) << latest.error().message;
  ASSERT_TRUE(latest->has_value());
  // c2 wins over c1 because its created_at is later.
  EXPECT_EQ((*latest)->iteration, 20);
  EXPECT_EQ((*latest)->regret_data, (SqlBlob{3}));
  EXPECT_EQ((*latest)->cumulative_weight, 2.5);
}

TEST(LibraryStore, EveryOperationNeedsAnOpenDatabase) {
  // A default-constructed Database is not open, and every store call reports the same error
  // instead of touching it.
  Database closed;
  const std::string expected = "Database not initialized";
  EXPECT_EQ(list_library_records(closed, {}).error().message, expected);
  EXPECT_EQ(lookup_library_records(closed, "e", "f").error().message, expected);
  EXPECT_EQ(upsert_library_record(closed, sample_record("e", "f", 1)).error().message, expected);
  EXPECT_EQ(load_library_record_by_id(closed, "x").error().message, expected);
  EXPECT_EQ(load_latest_checkpoint(closed, "h").error().message, expected);
}

}  // namespace
}  // namespace veltraxin::persistence
