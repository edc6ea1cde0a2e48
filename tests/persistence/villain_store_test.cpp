/*
 * Tests for the villain store on a temporary database. They cover recording sightings, loading a
 * villain by id or by site and alias, storing one stats row per villain, and building and running
 * the filtered villain list query. sight and aliases wrap the store calls and log any failure as a
 * test failure. The checks cover key matching, first/last-seen rules, stored times that do not
 * parse, LIKE wildcard escaping, the limit cap, and the "Database not initialized" error from a
 * closed Database.
 */
#include "persistence/villain_store.h"

#include <gtest/gtest.h>

#include "persistence/stored_timestamp.h"
#include "support/temp_database.h"

namespace veltraxin::persistence {
namespace {

using testing::TempDatabase;
using villains::VillainFilter;
using villains::VillainStats;

Timestamp at(const char* text) {
  return *parse_rfc3339(text);
}

// `when` is passed through as raw text, so tests can store times that are not RFC 3339. The helper
// returns -1 on failure, so later lookups by that id find nothing.
std::int64_t sight(Database& db, const char* site, const char* alias, const char* when,
                   std::int64_t anonymous = 0) {
  auto id = upsert_villain_sighting(db, site, alias, when, anonymous);
  EXPECT_TRUE(id.ok()) << id.error().message;
  return id.ok() ? *id : -1;
}

// Returns the aliases in the order the query yields them. On a query error it returns an empty
// list after recording the failure.
std::vector<std::string> aliases(Database& db, const VillainFilter& filter) {
  auto rows = query_villain_rows(db, build_villain_list_query(filter));
  EXPECT_TRUE(rows.ok()) << rows.error().message;
  std::vector<std::string> out;
  if (rows.ok()) {
    for (const auto& row : *rows) out.push_back(row.alias);
  }
  return out;
}

TEST(VillainSightings, FirstSightingCreatesLaterOnesMoveLastSeenAndCount) {
  TempDatabase t;
  const auto id = sight(t.db(), "pokerstars", "Villain", "2024-03-02T10:00:00+00:00", 0);
  // The same site and alias return the same id. The site is part of the key, so the winamax
  // sighting gets a new id.
  EXPECT_EQ(sight(t.db(), "pokerstars", "Villain", "2024-03-01T09:00:00+00:00", 1), id);
  EXPECT_NE(sight(t.db(), "winamax", "Villain", "2024-03-01T09:00:00+00:00"), id);

  auto villain = load_villain_by_id(t.db(), id);
  ASSERT_TRUE(villain.ok() && *villain) << (villain.ok() ? "none" : villain.error().message);
  EXPECT_EQ((*villain)->site, "pokerstars");
  EXPECT_EQ((*villain)->hands_observed, 2u);
  EXPECT_EQ((*villain)->first_seen, at("2024-03-02T10:00:00Z"));
  // Each sighting overwrites last_seen with its own time, even an earlier one, while first_seen
  // keeps the first sighting's time.
  EXPECT_EQ((*villain)->last_seen, at("2024-03-01T09:00:00Z"));  // earlier, still the latest sighting
  EXPECT_FALSE((*villain)->is_anonymous);                         // the first flag stays

  EXPECT_EQ(**load_villain_by_alias(t.db(), "pokerstars", "Villain"), **villain);
  // Alias lookup matches case exactly: "villain" does not find "Villain".
  EXPECT_EQ(*load_villain_by_alias(t.db(), "pokerstars", "villain"), std::nullopt);
  EXPECT_EQ(*load_villain_by_id(t.db(), id + 100), std::nullopt);
  // Times are written back out in the Z form, and the fields appear in this fixed order.
  EXPECT_EQ(json::to_text(**villain),
            R"({"id":1,"site":"pokerstars","alias":"Villain","first_seen":"2024-03-02T10:00:00Z",)"
            R"("last_seen":"2024-03-01T09:00:00Z","hands_observed":2,"is_anonymous":false})");
}

TEST(VillainStatsRows, AnUpsertReplacesTheWholeRow) {
  TempDatabase t;
  const auto id = sight(t.db(), "pokerstars", "V", "2024-03-02T10:00:00Z");
  // No stats row exists until one is upserted, and the load gives nullopt rather than an error.
  EXPECT_EQ(*load_villain_stats(t.db(), id), std::nullopt);

  VillainStats first;
  first.villain_id = id;
  // The half-second fraction must survive the store-and-load round trip for the equality below to
  // hold.
  first.updated_at = at("2024-03-03T10:00:00.5Z");
  first.sample_size = 40;
  first.vpip = 0.3;
  first.aggression_factor = 2.5;
  first.by_position_json = R"({"BTN":0.4})";
  ASSERT_TRUE(upsert_villain_stats_row(t.db(), first).ok());
  EXPECT_EQ(**load_villain_stats(t.db(), id), first);

  VillainStats second;
  second.villain_id = id;
  second.updated_at = at("2024-03-04T10:00:00Z");
  second.pfr = 0.1;
  // The second row sets only pfr. Loading it back equal to `second` shows that vpip,
  // aggression_factor and the JSON field from `first` are not kept, and the row count stays at 1.
  ASSERT_TRUE(upsert_villain_stats_row(t.db(), second).ok());
  EXPECT_EQ(**load_villain_stats(t.db(), id), second);
  EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM villain_stats"), "1");
  EXPECT_EQ(json::to_text(second),
            R"({"villain_id":1,"updated_at":"2024-03-04T10:00:00Z","sample_size":0,"vpip":null,)"
            R"("pfr":0.1,"three_bet":null,"fold_to_3bet":null,"cbet_flop":null,)"
            R"("fold_to_cbet":null,"aggression_factor":null,"by_position_json":null,)"
            R"("by_format_json":null})");

  // With no villain behind the id, the write fails on the stats table's foreign key to villains.
  second.villain_id = id + 1;  // no such villain
  auto orphan = upsert_villain_stats_row(t.db(), second);
  ASSERT_FALSE(orphan.ok());
  EXPECT_EQ(orphan.error().message, "FOREIGN KEY constraint failed");
}

TEST(VillainRows, TimesThatAreNotRfc3339FailTheReadInsteadOfReadingAsNow) {
  TempDatabase t;
  // A time that does not parse is still accepted on write. It only fails when it is read back.
  const auto id = sight(t.db(), "pokerstars", "V", "yesterday");
  auto villain = load_villain_by_id(t.db(), id);
  ASSERT_FALSE(villain.ok());
  EXPECT_EQ(villain.error().message,
            "Conversion error from type Text at index: 3, input contains invalid characters");
  auto listed = query_villain_rows(t.db(), build_villain_list_query({}));
  ASSERT_FALSE(listed.ok());
  // Index 5 is last_seen in the list query's column order (id, site, alias, hands_observed,
  // is_anonymous, last_seen).
  EXPECT_EQ(listed.error().message,
            "Conversion error from type Text at index: 5, input contains invalid characters");
  // A valid first_seen does not rescue the row: a space-separated "UTC" last_seen also fails the
  // read.
  t.exec("UPDATE villains SET first_seen = '2024-03-02T10:00:00Z', "
         "last_seen = '2024-03-02 10:00:00 UTC'");
  EXPECT_FALSE(load_villain_by_id(t.db(), id).ok());
  t.exec("UPDATE villains SET last_seen = '2024-03-02T10:00:00+01:00'");
  // A numeric offset is honoured, so 10:00+01:00 reads back as 09:00Z.
  EXPECT_EQ((*load_villain_by_id(t.db(), id))->last_seen, at("2024-03-02T09:00:00Z"));

  t.exec("INSERT INTO villain_stats (villain_id, updated_at, sample_size) VALUES (" +
         std::to_string(id) + ", '', 3)");
  auto stats = load_villain_stats(t.db(), id);
  ASSERT_FALSE(stats.ok());
  EXPECT_EQ(stats.error().message.rfind("Conversion error from type Text at index: 1, ", 0), 0u)
      << stats.error().message;
}

TEST(VillainList, ContainsSearchTakesWildcardsLiterallyAndIgnoresCase) {
  TempDatabase t;
  // Each name is stored one minute after the previous one (10:10 to 10:16), so later names sort
  // first by last_seen.
  const char* names[] = {"a_b", "axb", "A_Bc", "50%off", "500ff", "back\\slash", "xABy"};
  int minute = 10;
  for (const char* name : names) {
    sight(t.db(), "pokerstars", name, ("2024-03-02T10:" + std::to_string(minute++) + ":00Z").c_str());
  }
  auto containing = [&](const char* text) {
    VillainFilter filter;
    filter.alias_contains = text;
    return aliases(t.db(), filter);
  };
  // Most recently seen first.
  EXPECT_EQ(containing("a_b"), (std::vector<std::string>{"A_Bc", "a_b"}));
  // The percent sign is literal, so 500ff does not match.
  EXPECT_EQ(containing("50%"), (std::vector<std::string>{"50%off"}));
  // "ab" matches only xABy, because a_b and A_Bc have an underscore between the letters.
  EXPECT_EQ(containing("ab"), (std::vector<std::string>{"xABy"}));
  // Backslash is the LIKE escape character, so a literal backslash in the search has to be escaped
  // as well.
  EXPECT_EQ(containing("\\s"), (std::vector<std::string>{"back\\slash"}));
  // The search text is bound as a parameter, so it matches nothing and all 7 rows remain.
  EXPECT_EQ(containing("'; DROP TABLE villains; --"), std::vector<std::string>{});
  EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM villains"), "7");
}

TEST(VillainList, FiltersCombineAndTheLimitIsCapped) {
  TempDatabase t;
  sight(t.db(), "pokerstars", "regular", "2024-03-01T10:00:00Z");
  sight(t.db(), "pokerstars", "regular", "2024-03-05T10:00:00Z");
  sight(t.db(), "winamax", "visitor", "2024-03-04T10:00:00Z");
  sight(t.db(), "pokerstars", "Player (anonymous)", "2024-03-03T10:00:00Z", 1);

  // The default filter keeps every row, newest last_seen first: regular (03-05), visitor (03-04),
  // then the anonymous one (03-03).
  EXPECT_EQ(aliases(t.db(), {}),
            (std::vector<std::string>{"regular", "visitor", "Player (anonymous)"}));
  VillainFilter named;
  named.include_anonymous = false;
  EXPECT_EQ(aliases(t.db(), named), (std::vector<std::string>{"regular", "visitor"}));
  VillainFilter keep;
  keep.include_anonymous = true;
  EXPECT_EQ(aliases(t.db(), keep).size(), 3u);
  VillainFilter site;
  site.site = "pokerstars";
  site.min_hands = 2;
  // Only regular has two sightings, so min_hands 2 on pokerstars keeps just that row.
  EXPECT_EQ(aliases(t.db(), site), (std::vector<std::string>{"regular"}));
  VillainFilter none;
  none.limit = 0;
  // A limit of 0 is bound as given and returns no rows.
  EXPECT_EQ(aliases(t.db(), none), std::vector<std::string>{});
  VillainFilter one;
  one.limit = 1;
  EXPECT_EQ(aliases(t.db(), one), (std::vector<std::string>{"regular"}));

  VillainFilter all;
  all.site = "x";
  all.alias_contains = "abc";
  all.min_hands = 3;
  all.include_anonymous = false;
  all.limit = 6000;
  const VillainListQuery query = build_villain_list_query(all);
  // Clauses are joined with AND in a fixed order (site, alias, hands, anonymous), and the ?N
  // placeholders are numbered in order of use.
  EXPECT_EQ(query.sql(),
            "SELECT id, site, alias, hands_observed, is_anonymous, last_seen FROM villains WHERE "
            "site = ?1 AND alias LIKE ?2 COLLATE NOCASE ESCAPE '\\' AND hands_observed >= ?3 AND "
            "is_anonymous = 0 ORDER BY last_seen DESC LIMIT ?4");
  // alias_contains is wrapped in % on both sides, and the requested limit of 6000 is bound as
  // 5000.
  EXPECT_EQ(query.values(), (std::vector<SqlValue>{sql_text("x"), sql_text("%abc%"),
                                                   SqlValue(std::int64_t{3}),
                                                   SqlValue(std::int64_t{5000})}));
  // With an empty filter there is no WHERE clause, which leaves a double space, and the limit is
  // still bound, as ?1.
  EXPECT_EQ(build_villain_list_query({}).sql(),
            "SELECT id, site, alias, hands_observed, is_anonymous, last_seen FROM villains  ORDER "
            "BY last_seen DESC LIMIT ?1");
}

TEST(VillainStore, EveryOperationNeedsAnOpenDatabase) {
  // A default-constructed Database has never been opened.
  Database closed;
  const std::string expected = "Database not initialized";
  // Every store function checks the database first and returns the same message.
  EXPECT_EQ(upsert_villain_sighting(closed, "a", "b", "c", 0).error().message, expected);
  EXPECT_EQ(load_villain_by_id(closed, 1).error().message, expected);
  EXPECT_EQ(load_villain_by_alias(closed, "a", "b").error().message, expected);
  EXPECT_EQ(load_villain_stats(closed, 1).error().message, expected);
  EXPECT_EQ(upsert_villain_stats_row(closed, {}).error().message, expected);
  EXPECT_EQ(query_villain_rows(closed, build_villain_list_query({})).error().message, expected);
}

}  // namespace
}  // namespace veltraxin::persistence
