/*
 * Exercises the spot-explanation cache store against a temporary database. It covers saving,
 * loading and deleting rows keyed by fingerprint and language, how each column is written, and
 * which damaged cells fail a read and which are tolerated. The damaged-row test writes a good row,
 * corrupts one column with raw SQL, then reads it directly through read_explanation_row and, where
 * the lookup can still find it, through load_cached_explanation. A closed Database shows that each
 * of the three operations reports the missing connection.
 */
#include "persistence/spot_explanation_store.h"

#include <gtest/gtest.h>

#include "persistence/row_queries.h"
#include "persistence/stored_timestamp.h"
#include "support/temp_database.h"

namespace veltraxin::persistence {
namespace {

using explainer::ExplanationLang;
using explainer::SpotExplanation;
using testing::TempDatabase;

// Builds a full explanation where only the key, language and narrative vary. The fixed timestamp
// carries a 250 ms fraction, so the stored text must show fraction digits.
SpotExplanation sample(const std::string& fingerprint, ExplanationLang lang,
                       const std::string& narrative) {
  return SpotExplanation{fingerprint,
                         lang,
                         narrative,
                         {{"EV loss vs best", "-1.5 mBB/100"}, {"range-wide bet frequency", "40.0%"}},
                         "anthropic",
                         "model-1",
                         321,
                         *parse_rfc3339("2024-05-01T10:00:00.250Z")};
}

TEST(SpotExplanationStore, StoresOneRowPerFingerprintAndLanguage) {
  TempDatabase db;
  EXPECT_FALSE(load_cached_explanation(db.db(), "fp", ExplanationLang::En)->has_value());
  ASSERT_TRUE(save_spot_explanation(db.db(), sample("fp", ExplanationLang::Es, "uno")).ok());
  // A row in another language must not satisfy an English lookup.
  EXPECT_FALSE(load_cached_explanation(db.db(), "fp", ExplanationLang::En)->has_value());

  ASSERT_TRUE(save_spot_explanation(db.db(), sample("fp", ExplanationLang::En, "first")).ok());
  SpotExplanation second = sample("fp", ExplanationLang::En, "second");
  // Saving "second" over "first" with the same fingerprint and language replaces the row, so the
  // count below stays at 2 (one en, one es). Its emptied citations show how an empty list is
  // written.
  second.citations.clear();
  ASSERT_TRUE(save_spot_explanation(db.db(), second).ok());

  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM spot_explanations"), "2");
  EXPECT_EQ(db.scalar("SELECT citations_json FROM spot_explanations WHERE lang = 'en'"), "[]");
  // The Z input is written back with an explicit +00:00 offset and three fraction digits.
  EXPECT_EQ(db.scalar("SELECT created_at FROM spot_explanations WHERE lang = 'en'"),
            "2024-05-01T10:00:00.250+00:00");
  EXPECT_EQ(**load_cached_explanation(db.db(), "fp", ExplanationLang::En), second);
  EXPECT_EQ(**load_cached_explanation(db.db(), "fp", ExplanationLang::Es),
            sample("fp", ExplanationLang::Es, "uno"));

  ASSERT_TRUE(delete_cached_explanation(db.db(), "fp", ExplanationLang::En).ok());
  // Deleting a key that has no row still succeeds.
  ASSERT_TRUE(delete_cached_explanation(db.db(), "absent", ExplanationLang::En).ok());
  EXPECT_FALSE(load_cached_explanation(db.db(), "fp", ExplanationLang::En)->has_value());
  EXPECT_TRUE(load_cached_explanation(db.db(), "fp", ExplanationLang::Es)->has_value());
}

// Column indexes in the expected texts follow the SELECT below: lang 1, narrative 2,
// citations_json 3, token_count 6, created_at 7. A cell of the wrong storage class fails with
// "Invalid column type". Text that cannot be decoded fails with a "Conversion error" prefix.
TEST(SpotExplanationStore, DamagedRowsFailByColumnExceptTheirTime) {
  struct Case {
    std::string set;
    std::string error;  // empty: the row reads
  };
  const std::vector<Case> cases{
      {"lang = 'EN'", "Conversion error from type Text at index: 1, unknown lang tag EN"},
      {"lang = 'fr'", "Conversion error from type Text at index: 1, unknown lang tag fr"},
      {"citations_json = '{}'", "Conversion error from type Text at index: 3, "},
      {"citations_json = '[{\"metric_label\":\"x\"}]'",
       "Conversion error from type Text at index: 3, missing field `value_verbatim`"},
      {"narrative = X'00'", "Invalid column type Blob at index: 2, name: narrative"},
      {"token_count = 'many'", "Invalid column type Text at index: 6, name: token_count"},
      {"created_at = 'yesterday'", ""},
      {"token_count = 4294967297", ""},
  };
  for (const Case& c : cases) {
    TempDatabase db;
    ASSERT_TRUE(save_spot_explanation(db.db(), sample("fp", ExplanationLang::En, "n")).ok());
    db.exec("UPDATE spot_explanations SET " + c.set);
    // Read before loading because the lookup below filters on lang, so rows rewritten to 'EN' or
    // 'fr' would never be found by it.
    std::string lang = db.scalar("SELECT lang FROM spot_explanations");
    auto loaded = load_one<SpotExplanation>(
        db.db(),
        "SELECT exact_fingerprint, lang, narrative, citations_json, provider, model, token_count, "
        "created_at FROM spot_explanations LIMIT 1",
        {}, read_explanation_row);
    if (c.error.empty()) {
      ASSERT_TRUE(loaded.ok()) << c.set << ": " << loaded.error().message;
      ASSERT_TRUE(loaded->has_value());
      if (c.set.starts_with("token_count")) {
        // 4294967297 is 2^32 + 1, and the loaded value is 1.
        EXPECT_EQ((*loaded)->token_count, 1u);
      }
      if (c.set.starts_with("created_at")) {
        // Unreadable created_at text loads as the current time instead of failing the row.
        EXPECT_LT(std::chrono::abs(now_utc() - (*loaded)->created_at), std::chrono::minutes(1));
      }
    } else {
      ASSERT_FALSE(loaded.ok()) << c.set;
      // rfind(..., 0) == 0 is a prefix match, so a case may pin only the start of the message, as
      // the '{}' case does.
      EXPECT_EQ(loaded.error().message.rfind(c.error, 0), 0u) << loaded.error().message;
      if (lang == "en") {
        auto through_lookup = load_cached_explanation(db.db(), "fp", ExplanationLang::En);
        EXPECT_FALSE(through_lookup.ok()) << c.set;
      }
    }
  }
}

TEST(SpotExplanationStore, WithoutAConnectionEveryOperationSaysSo) {
  Database closed;
  EXPECT_EQ(load_cached_explanation(closed, "fp", ExplanationLang::En).error().message,
            "Database not initialized");
  EXPECT_EQ(save_spot_explanation(closed, sample("fp", ExplanationLang::En, "n")).error().message,
            "Database not initialized");
  EXPECT_EQ(delete_cached_explanation(closed, "fp", ExplanationLang::Es).error().message,
            "Database not initialized");
}

}  // namespace
}  // namespace veltraxin::persistence
