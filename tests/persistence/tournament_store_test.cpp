/*
 * Exercises the tournament store: prize-pool rows keyed by tournament id, and user payout
 * structures keyed by site and format that load as icm::LibraryEntry. Saves are upserts that
 * replace a row's values, but the user-structure save refuses to overwrite a row whose source is
 * builtin or inferred. Loading picks the newest save for an exact site and format. It sorts rising
 * payouts descending with one warning, leaves the stored text untouched, and fails on damaged
 * columns with that column's own error text.
 */
#include "persistence/tournament_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "support/temp_database.h"

namespace veltraxin::persistence {
namespace {

using testing::TempDatabase;

TEST(PrizePoolStore, SecondUpsertReplacesAmountAndCurrencyButKeepsCreatedAt) {
  TempDatabase database;
  // An unknown id loads as an empty optional, not an error.
  EXPECT_EQ(*load_prize_pool(database.db(), "123456"), std::nullopt);
  ASSERT_TRUE(upsert_prize_pool_row(database.db(), "123456", 100000, "€", "first").ok());
  // The second upsert replaces amount and currency, setting currency to NULL. The created_at text
  // passed to it is not stored.
  ASSERT_TRUE(upsert_prize_pool_row(database.db(), "123456", 250, std::nullopt, "second").ok());
  EXPECT_EQ(*load_prize_pool(database.db(), "123456"), (TournamentPrizePool{250, std::nullopt}));
  // Concatenates count, kept created_at and NULL currency: one row, "first" and "NULL".
  EXPECT_EQ(database.scalar("SELECT COUNT(*) || created_at || IFNULL(currency, 'NULL') FROM "
                            "tournament_prize_pools"),
            "1firstNULL");

  // The variant without a created_at argument also round-trips amount and currency.
  ASSERT_TRUE(upsert_prize_pool(database.db(), "7", 5, "$").ok());
  EXPECT_EQ(*load_prize_pool(database.db(), "7"), (TournamentPrizePool{5, "$"}));
  // An absent currency is written as JSON null.
  EXPECT_EQ(json::to_text(TournamentPrizePool{5, std::nullopt}),
            R"({"prize_pool_cents":5,"currency":null})");
}

TEST(PrizePoolStore, WithoutAConnectionEveryOperationSaysSo) {
  Database closed;
  EXPECT_EQ(load_prize_pool(closed, "1").error().message, "Database not initialized");
  EXPECT_EQ(upsert_prize_pool(closed, "1", 1, std::nullopt).error().message,
            "Database not initialized");
  EXPECT_EQ(load_user_tournament_structure(closed, "s", "f").error().message,
            "Database not initialized");
}

// Builds a user row for winamax/MttRegular with every optional field unset; tests fill in the rest
// as needed.
UserTournamentStructureRow user_row(std::string match_key, std::string payouts_json,
                                    std::string created_at) {
  return UserTournamentStructureRow{.site = "winamax",
                                    .match_key = std::move(match_key),
                                    .display_name = "My",
                                    .format = "MttRegular",
                                    .payouts_json = std::move(payouts_json),
                                    .bounty_initial = std::nullopt,
                                    .seats_paid = std::nullopt,
                                    .seat_value_cents = std::nullopt,
                                    .created_at = std::move(created_at)};
}

TEST(UserStructureStore, RoundTripsEveryFieldAndFindsOnlyExactSiteAndFormat) {
  TempDatabase database;
  UserTournamentStructureRow row = user_row("user-winamax-MttRegular", "[0.5,0.3,0.2]", "t1");
  row.bounty_initial = 0.25;
  row.seats_paid = 4;
  row.seat_value_cents = 1050;
  ASSERT_TRUE(upsert_user_tournament_structure(database.db(), row).ok());

  auto loaded = load_user_tournament_structure(database.db(), "winamax", "MttRegular");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  ASSERT_TRUE(loaded->has_value());
  const icm::LibraryEntry& entry = **loaded;
  EXPECT_EQ(entry.match_key, "user-winamax-MttRegular");
  EXPECT_EQ(entry.display_name, "My");
  EXPECT_EQ(entry.payouts_pct, (std::vector<double>{0.5, 0.3, 0.2}));
  EXPECT_EQ(entry.bounty_initial_pct, 0.25);
  EXPECT_EQ(entry.seats_paid, 4);
  EXPECT_EQ(entry.seat_value_cents, 1050);  // stored as REAL, read as whole cents
  // Fields that a user row does not carry load as nullopt.
  EXPECT_EQ(entry.buyin_cents, std::nullopt);
  EXPECT_EQ(entry.max_players, std::nullopt);

  // Site and format match exactly and case-sensitively, and another site with the same format also
  // misses.
  for (auto [site, format] : std::vector<std::pair<std::string, std::string>>{
           {"Winamax", "MttRegular"}, {"winamax", "mttregular"}, {"pokerstars", "MttRegular"}}) {
    EXPECT_EQ(*load_user_tournament_structure(database.db(), site, format), std::nullopt);
  }

  // Saving the same key again replaces the row and clears the optional fields. Its created_at
  // becomes t2 and the count stays at 1.
  ASSERT_TRUE(upsert_user_tournament_structure(database.db(),
                                               user_row("user-winamax-MttRegular", "[1.0]", "t2"))
                  .ok());
  auto plain = **load_user_tournament_structure(database.db(), "winamax", "MttRegular");
  EXPECT_EQ(plain.bounty_initial_pct, std::nullopt);
  EXPECT_EQ(plain.seats_paid, std::nullopt);
  EXPECT_EQ(plain.seat_value_cents, std::nullopt);
  EXPECT_EQ(database.scalar("SELECT COUNT(*) || created_at FROM tournament_structures"), "1t2");
}

TEST(UserStructureStore, TheNewestSaveOfASiteAndFormatWins) {
  TempDatabase database;
  auto save = [&](const std::string& key, const std::string& at) {
    ASSERT_TRUE(upsert_user_tournament_structure(database.db(), user_row(key, "[1.0]", at)).ok());
  };
  auto found = [&] {
    return (*load_user_tournament_structure(database.db(), "winamax", "MttRegular"))->match_key;
  };
  // With two keys under the same site and format, the one with the later created_at is returned.
  save("older", "2026-01-01T00:00:00+00:00");
  save("newer", "2026-01-02T00:00:00+00:00");
  EXPECT_EQ(found(), "newer");
  // Re-saving "older" with a later time replaces its row, so it becomes the newest and wins.
  save("older", "2026-01-03T00:00:00+00:00");
  EXPECT_EQ(found(), "older");
}

TEST(UserStructureStore, ASaveNeverTurnsABuiltinOrInferredRowIntoAnUnfindableOne) {
  TempDatabase database;
  // For each non-user source, a row with the same site and match_key blocks the save. The check
  // below shows the row is left exactly as inserted.
  for (std::string source : {"builtin", "inferred"}) {
    database.exec("DELETE FROM tournament_structures");
    database.exec(
        "INSERT INTO tournament_structures (site, match_key, display_name, format, payouts_json, "
        "source, created_at) VALUES ('winamax', 'user-winamax-MttRegular', 'Theirs', "
        "'MttRegular', '[1.0]', '" +
        source + "', 't0')");
    auto saved = upsert_user_tournament_structure(
        database.db(), user_row("user-winamax-MttRegular", "[0.6,0.4]", "t1"));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message,
              "tournament structure winamax/user-winamax-MttRegular exists and is not a user "
              "structure; nothing saved");
    EXPECT_EQ(database.scalar("SELECT display_name || payouts_json || source || created_at FROM "
                              "tournament_structures"),
              "Theirs[1.0]" + source + "t0");
  }
}

TEST(UserStructureStore, PayoutsThatRiseAreSortedOnLoadWithAWarning) {
  struct Case {
    std::string stored;
    std::vector<double> loaded;
    bool warned;
  };
  // Only a rise between neighbours triggers sorting and the warning. Equal neighbours, an empty
  // list and a single value load as stored without one.
  const std::vector<Case> cases = {
      {"[0.5,0.3,0.2]", {0.5, 0.3, 0.2}, false},
      {"[0.2,0.5,0.3]", {0.5, 0.3, 0.2}, true},
      {"[0.4,0.4,0.2]", {0.4, 0.4, 0.2}, false},
      {"[]", {}, false},
      {"[1]", {1.0}, false},
  };
  const std::string warning =
      "stored user payout structure (winamax/MttRegular) was non-monotonic; auto-sorted "
      "descending on load (re-save in the editor to persist the correction)";
  for (const auto& c : cases) {
    TempDatabase database;
    ASSERT_TRUE(upsert_user_tournament_structure(database.db(), user_row("k", c.stored, "t")).ok());
    // Installed just before the load, so the only records captured are those the load emits.
    log::Capture capture;
    auto loaded = load_user_tournament_structure(database.db(), "winamax", "MttRegular");
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ((*loaded)->payouts_pct, c.loaded) << c.stored;
    EXPECT_EQ(capture.contains(log::Level::Warn, warning), c.warned) << c.stored;
    // Exactly one record when the payouts were sorted, and none otherwise.
    EXPECT_EQ(capture.records().size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_EQ(capture.records()[0].target, "veltraxin_lib::commands::tournament");
    }
    // The stored row keeps its order until the user saves again.
    EXPECT_EQ(database.scalar("SELECT payouts_json FROM tournament_structures"), c.stored);
  }
}

TEST(UserStructureStore, DamagedColumnsFailTheLoadWithTheirOwnText) {
  struct Case {
    std::string set;
    std::string error;
  };
  // Zero-based indexes in the load's SELECT are max_players 5, payouts_json 6, seats_paid 8 and
  // seat_value 9. JSON parse failures carry the parser's own text after the conversion prefix. A
  // fractional 10.5 seat value and 2^32 players are both rejected.
  const std::vector<Case> cases = {
      {"payouts_json = '[0.5,null]'",
       "Conversion error from type Text at index: 6, invalid type: null, expected f64 at line 1 "
       "column 9"},
      {"payouts_json = 'not json'",
       "Conversion error from type Text at index: 6, expected ident at line 1 column 2"},
      {"seats_paid = 'many'", "Invalid column type Text at index: 8, name: seats_paid"},
      {"max_players = 4294967296", "Integer 4294967296 out of range at index 5"},
      {"seat_value = 10.5", "Invalid column type Real at index: 9, name: seat_value"},
  };
  for (const auto& c : cases) {
    TempDatabase database;
    ASSERT_TRUE(upsert_user_tournament_structure(database.db(), user_row("k", "[1.0]", "t")).ok());
    database.exec("UPDATE tournament_structures SET " + c.set);
    auto loaded = load_user_tournament_structure(database.db(), "winamax", "MttRegular");
    ASSERT_FALSE(loaded.ok()) << c.set;
    EXPECT_EQ(loaded.error().message, c.error);
  }
}

}  // namespace
}  // namespace veltraxin::persistence
