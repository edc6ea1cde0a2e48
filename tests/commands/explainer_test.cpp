// The explainer's cache around the service and the spot explanation command,
// against a fake explanation service on 127.0.0.1.

#include "commands/explainer.h"

#include <gtest/gtest.h>

#include "core/log.h"
#include "explainer/decision_explanation.h"
#include "hand_history/pokerstars.h"
#include "persistence/analysis_results_store.h"
#include "persistence/imported_hand_store.h"
#include "persistence/spot_explanation_store.h"
#include "support/analysed_decision.h"
#include "support/fake_cloud_service.h"
#include "support/pokerstars_hands.h"
#include "support/temp_database.h"

namespace veltraxin::commands {
namespace {

using explainer::ExplanationLang;

// The fake service answers on this path, and every request checked below must be sent to it.
constexpr const char* kPath = "/v1/explanations";

// The narrative is spliced in unescaped, so it must hold no quote or backslash. The reply's
// exact_fingerprint, lang and provider differ from what the tests expect of a result. Those fields
// therefore come from the prepared request and the client, while narrative, model and token_count
// are taken from the reply.
std::string service_reply(const std::string& narrative) {
  return R"({"explanation":{"exact_fingerprint":"other","lang":"en","narrative":")" + narrative +
         R"(","citations":[],"provider":"someone","model":"model-7","token_count":77,)"
         R"("created_at":"2020-01-01T00:00:00Z"},"cache_hit":false})";
}

// Fingerprint fp-1 in English with one citation whose value, "-42.0 mBB/100", a narrative has to
// quote exactly. "FILLED" is the filled user prompt that a retry extends.
const explainer::PreparedExplanation kPrepared{
    "fp-1", ExplanationLang::En, {{"EV loss vs best", "-42.0 mBB/100"}}, "FILLED"};

class ExplainCache : public ::testing::Test {
 protected:
  explainer::CloudExplanationProvider provider() {
    // The base as a caller might write it: trailing slashes go.
    auto made = explainer::new_cloud_explainer_client(service.base() + "//");
    EXPECT_TRUE(made.ok());
    return std::move(*made);
  }

  // Each test gets its own fake service and its own temporary database, so requests and cache rows
  // never carry over between tests.
  testing::FakeCloudService service;
  testing::TempDatabase db;
};

TEST_F(ExplainCache, AFreshExplanationIsStoredAndThenServedWithoutARequest) {
  service.answer(kPath, 200, service_reply("It lost -42.0 mBB/100."));
  auto client = provider();
  auto fresh = explain_prepared(db.db(), kPrepared, client);
  ASSERT_TRUE(fresh.ok()) << fresh.error().message;
  EXPECT_EQ(fresh->exact_fingerprint, "fp-1");
  EXPECT_EQ(fresh->narrative, "It lost -42.0 mBB/100.");
  EXPECT_EQ(fresh->provider, "anthropic");
  EXPECT_EQ(fresh->model, "model-7");
  EXPECT_EQ(fresh->token_count, 77u);
  EXPECT_EQ(fresh->citations, kPrepared.citations);
  // created_at is stamped when the result is made, not taken from the reply's created_at, so it
  // sits within a minute of now.
  EXPECT_LT(std::chrono::abs(now_utc() - fresh->created_at), std::chrono::minutes(1));
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(service.requests()[0].path, kPath);

  auto cached = explain_prepared(db.db(), kPrepared, client);
  ASSERT_TRUE(cached.ok());
  // The cached row comes back equal to the fresh result in every field, created_at included, and
  // no second request is made.
  EXPECT_EQ(*cached, *fresh);
  EXPECT_EQ(service.requests().size(), 1u);

  // The other language is a different cache entry.
  auto spanish = kPrepared;
  spanish.lang = ExplanationLang::Es;
  ASSERT_TRUE(explain_prepared(db.db(), spanish, client).ok());
  // The cache key is the fingerprint together with the language. Spanish for fp-1 misses the
  // English row and costs one more request.
  EXPECT_EQ(service.requests().size(), 2u);
}

TEST_F(ExplainCache, ARefreshDiscardsTheRowAndAsksAgain) {
  // The replies are handed out in this order, one per request.
  service.answer_in_turn(kPath, {{200, service_reply("old -42.0 mBB/100")},
                                 {200, service_reply("new -42.0 mBB/100")}});
  auto client = provider();
  ASSERT_TRUE(explain_prepared(db.db(), kPrepared, client).ok());
  // Only the fp-1 English row is deleted, so the next call must ask the service again and stores
  // the new narrative in its place.
  discard_cached_explanation(db.db(), "fp-1", ExplanationLang::En);
  auto refreshed = explain_prepared(db.db(), kPrepared, client);
  ASSERT_TRUE(refreshed.ok());
  EXPECT_EQ(refreshed->narrative, "new -42.0 mBB/100");
  EXPECT_EQ(db.scalar("SELECT narrative FROM spot_explanations"), "new -42.0 mBB/100");
}

// The fake repeats the same reply. "-42 mBB/100" is not the cited "-42.0 mBB/100", so every one of
// the three replies fails the citation check.
TEST_F(ExplainCache, ThreeRepliesWithoutTheValueStoreNothing) {
  service.answer(kPath, 200, service_reply("It lost -42 mBB/100."));
  auto client = provider();
  auto failed = explain_prepared(db.db(), kPrepared, client);
  ASSERT_FALSE(failed.ok());
  // The error names the citation label that was never quoted, prefixed with "validation:".
  EXPECT_EQ(failed.error().message, "validation:EV loss vs best");
  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 3u);
  // The second request's user prompt is the original "FILLED" followed by a blank line and a note
  // about the previous response.
  EXPECT_NE(seen[1].body.find(R"("user_prompt":"FILLED\n\nIMPORTANT: your previous response)"),
            std::string::npos)
      << seen[1].body;
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM spot_explanations"), "0");
}

// A 429 status becomes the fixed text "ratelimit:try-later" whatever the body says.
TEST_F(ExplainCache, AServiceRefusalIsPassedOnAndStoresNothing) {
  service.answer(kPath, 429, R"({"error":"slow"})");
  auto client = provider();
  auto failed = explain_prepared(db.db(), kPrepared, client);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "ratelimit:try-later");
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM spot_explanations"), "0");
}

TEST_F(ExplainCache, AnUnreadableCacheIsAMissAndAFailedStoreLosesTheReply) {
  service.answer(kPath, 200, service_reply("-42.0 mBB/100"));
  auto client = provider();
  // A Database that was never opened makes every read and write fail with "Database not
  // initialized".
  persistence::Database closed;
  log::Capture capture;
  // The failed cache read is logged and treated as a miss, so the service is still asked once.
  // Storing the reply then fails, that error is returned, and the reply is lost.
  auto failed = explain_prepared(closed, kPrepared, client);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "persistence:Database not initialized");
  EXPECT_EQ(service.requests().size(), 1u);
  EXPECT_TRUE(capture.contains(
      log::Level::Warn,
      "spot_explanations cache read failed (treating as miss): Database not initialized"));

  // The delete has no result to check: its failure only shows as a warning naming the fingerprint
  // and language.
  discard_cached_explanation(closed, "fp-1", ExplanationLang::Es);
  EXPECT_TRUE(capture.contains(
      log::Level::Warn,
      "regenerate: cache delete failed for fingerprint fp-1 lang es: Database not initialized"));
}

TEST(ExplanationLanguage, OnlyTheTwoLowerCaseCodesAreAccepted) {
  EXPECT_EQ(*parse_explanation_lang("en"), ExplanationLang::En);
  EXPECT_EQ(*parse_explanation_lang("es"), ExplanationLang::Es);
  // Upper case, a region suffix, an empty string and any other code are all rejected, and the
  // error quotes the text as given.
  for (std::string text : {"ES", "EN", "en-US", "", "fr"}) {
    EXPECT_EQ(parse_explanation_lang(text).error().message,
              "unsupported lang '" + text + "'; expected 'en' or 'es'");
  }
}

// A stored hand whose analysis was cancelled after comparing decisions 0
// (no EV loss: unmatched) and 2 (the sample decision).
class SpotExplanationCommand : public ::testing::Test {
 protected:
  // Stores hand H1 and a cancelled analysis holding two comparisons. Index 0 has its EV loss
  // cleared, and the sample decision keeps whatever index the helper gives it, which the calls
  // below use as 2.
  void SetUp() override {
    auto hand = hand_history::parse_pokerstars_hand(testing::kHandH1);
    ASSERT_TRUE(hand.ok());
    ASSERT_TRUE(persistence::save_imported_hand(db.db(), *hand).ok());
    hand_id = hand->id;
    unmatched.decision.decision_index = 0;
    unmatched.ev_loss_mbb_per_100.reset();
    analysis::AnalysisResult partial = persistence::build_empty_analysis_result(hand_id);
    partial.decisions = {unmatched, decision};
    // AnalysisCancelled counts as a terminal status, so its partial decisions can still be
    // explained.
    ASSERT_TRUE(
        persistence::upsert_terminal(db.db(), hand_id, analysis::AnalysisCancelled{partial}).ok());
  }

  Result<explainer::SpotExplanation> call(std::uint64_t decision_index, std::string lang,
                                          bool force_refresh = false) {
    return get_spot_explanation(db.db(), {hand_id, decision_index, std::move(lang), force_refresh},
                                service.base() + "/");
  }

  // What the first request for the sample decision carries.
  explainer::ExplanationRequest first_request(ExplanationLang lang) const {
    // value() assumes the sample decision can be prepared. The request built here is what the
    // command is expected to send first, byte for byte.
    auto prepared = explainer::prepare_explanation(decision, lang).value();
    return {prepared.fingerprint, lang, prepared.citations,
            std::string(explainer::EXPLAINER_SYSTEM_PROMPT), prepared.user_prompt};
  }

  testing::FakeCloudService service;
  testing::TempDatabase db;
  std::string hand_id;
  analysis::DecisionComparison decision = testing::sample_analysed_decision();
  analysis::DecisionComparison unmatched = testing::sample_analysed_decision();
};

// This narrative quotes every cited value of the sample decision, so it passes the citation check
// on the first reply.
const std::string kQuotesAll = "Calling 12.3% of hands lost -42.0 mBB/100; folding was 55.0%.";

TEST_F(SpotExplanationCommand, AComparedDecisionOfACancelledAnalysisIsExplainedStoredAndCached) {
  service.answer(kPath, 200, service_reply(kQuotesAll));
  // Decision index 2 in Spanish. The index is looked up among the stored comparisons, not used as
  // a position in the list.
  auto fresh = call(2, "es");
  ASSERT_TRUE(fresh.ok()) << fresh.error().message;
  const std::string fingerprint = explainer::compute_explanation_fingerprint(decision);
  EXPECT_EQ(fresh->exact_fingerprint, fingerprint);
  EXPECT_EQ(fresh->lang, ExplanationLang::Es);
  EXPECT_EQ(fresh->narrative, kQuotesAll);
  EXPECT_EQ(fresh->citations, first_request(ExplanationLang::Es).citations);
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(service.requests()[0].path, kPath);
  // The body sent must equal the serialized request built from prepare_explanation. This ties the
  // command to the fingerprint, citations and prompts that prepare_explanation produces.
  EXPECT_EQ(service.requests()[0].body,
            explainer::write_explainer_request_json(first_request(ExplanationLang::Es)));
  // The cache row is keyed by the decision's fingerprint and the language code "es".
  EXPECT_EQ(db.scalar("SELECT exact_fingerprint || ' ' || lang FROM spot_explanations"),
            fingerprint + " es");

  auto cached = call(2, "es");
  ASSERT_TRUE(cached.ok());
  EXPECT_EQ(*cached, *fresh);
  EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(SpotExplanationCommand, FailuresBeforeTheServiceNameTheirCause) {
  struct Case {
    std::string hand;
    std::uint64_t index;
    std::string lang;
    std::string error;
  };
  // The cases run through the checks in order: language, then analysis row, then decision index,
  // then whether the decision has an EV loss. None of them reaches the service.
  const std::vector<Case> cases{
      {hand_id, 2, "ES", "unsupported lang 'ES'; expected 'en' or 'es'"},
      {hand_id, 2, "en-US", "unsupported lang 'en-US'; expected 'en' or 'es'"},
      {"h", 2, "en", "no analysis result for hand h"},
      {hand_id, 5, "en", "decision_index 5 not found in analysis result for hand " + hand_id},
      {hand_id, 0, "en", "unscorable"},
  };
  for (const Case& c : cases) {
    auto failed = get_spot_explanation(db.db(), {c.hand, c.index, c.lang, false}, service.base());
    ASSERT_FALSE(failed.ok()) << c.error;
    EXPECT_EQ(failed.error().message, c.error);
  }
  EXPECT_TRUE(service.requests().empty());

  // The language is checked before the database is touched.
  persistence::Database closed;
  // With a database that cannot be read, a bad language still gives the language error, which
  // shows the language is checked first. A good language fails at loading the analysis status.
  EXPECT_EQ(get_spot_explanation(closed, {hand_id, 2, "ES", false}, service.base()).error().message,
            "unsupported lang 'ES'; expected 'en' or 'es'");
  EXPECT_EQ(get_spot_explanation(closed, {hand_id, 2, "en", false}, service.base()).error().message,
            "load analysis status: Database not initialized");

  // Only terminal statuses are stored by the analysis; any other is refused.
  ASSERT_TRUE(persistence::upsert_analysis_result_row(
                  db.db(), hand_id, "in_progress",
                  analysis::write_analysis_status_json(analysis::AnalysisInProgress{1, 3, "x"}),
                  persistence::build_empty_analysis_result(hand_id), now_utc())
                  .ok());
  EXPECT_EQ(call(2, "en").error().message, "analysis is not in a terminal state yet");
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(SpotExplanationCommand, AMissedValueIsAskedForAgainAndThreeMissesStoreNothing) {
  const std::string misses_loss = "Calling 12.3% lost about 42 mBB; folding was 55.0%.";
  // The first reply misses only the EV loss value, and the second quotes everything.
  service.answer_in_turn(kPath,
                         {{200, service_reply(misses_loss)}, {200, service_reply(kQuotesAll)}});
  auto retried = call(2, "en");
  ASSERT_TRUE(retried.ok()) << retried.error().message;
  EXPECT_EQ(retried->narrative, kQuotesAll);
  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 2u);
  explainer::ExplanationRequest second = first_request(ExplanationLang::En);
  // The retry note lists only the citation that was missed. In the sample decision that is the
  // last one.
  second.user_prompt += "\n\n" + explainer::build_citation_retry_note({second.citations.back()});
  EXPECT_EQ(seen[1].body, explainer::write_explainer_request_json(second));

  service.answer(kPath, 200, service_reply(misses_loss));
  auto failed = call(2, "es");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "validation:EV loss vs best");
  // Two requests from the English call plus three from the Spanish one make 5, since the Spanish
  // call fails all three tries.
  EXPECT_EQ(service.requests().size(), 5u);
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM spot_explanations WHERE lang = 'es'"), "0");
}

TEST_F(SpotExplanationCommand, AForcedRefreshDeletesTheCachedRowFirst) {
  explainer::SpotExplanation old{explainer::compute_explanation_fingerprint(decision),
                                 ExplanationLang::En,
                                 "old text",
                                 {},
                                 "anthropic",
                                 "m0",
                                 1,
                                 now_utc()};
  // The row is seeded directly under the sample decision's fingerprint, so the first call finds it
  // without asking the service.
  ASSERT_TRUE(persistence::save_spot_explanation(db.db(), old).ok());
  service.answer(kPath, 200, service_reply(kQuotesAll));

  auto cached = call(2, "en", /*force_refresh=*/false);
  ASSERT_TRUE(cached.ok());
  EXPECT_EQ(cached->narrative, "old text");
  EXPECT_TRUE(service.requests().empty());

  auto refreshed = call(2, "en", /*force_refresh=*/true);
  ASSERT_TRUE(refreshed.ok()) << refreshed.error().message;
  EXPECT_EQ(refreshed->narrative, kQuotesAll);
  EXPECT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(db.scalar("SELECT narrative FROM spot_explanations"), kQuotesAll);

  // A decision without an EV loss cannot be explained, but its forced delete
  // has run by then.
  old.exact_fingerprint = explainer::compute_explanation_fingerprint(unmatched);
  ASSERT_TRUE(persistence::save_spot_explanation(db.db(), old).ok());
  // The forced delete runs before the EV loss check. The seeded row for decision 0 is gone even
  // though the call fails.
  EXPECT_EQ(call(0, "en", /*force_refresh=*/true).error().message, "unscorable");
  // One row is left: the refreshed English row for decision 2. The seeded row for decision 0 was
  // removed.
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM spot_explanations"), "1");
  EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(SpotExplanationCommand, TheServicesRefusalsReachThePageAsTheirTexts) {
  struct Case {
    int status;
    std::string body;
    std::string error;
  };
  // Each status maps to its own prefix. The body's error text is carried over for 502 and 503, and
  // 503 also carries the status number. 429 and 402 give fixed texts even with an empty body.
  const std::vector<Case> cases{
      {502, R"({"error":"M"})", "network:M"},
      {503, R"({"error":"M"})", "provider:503: M"},
      {429, "", "ratelimit:try-later"},
      {402, "", "quota:exceeded"},
  };
  for (const Case& c : cases) {
    service.answer(kPath, c.status, c.body);
    EXPECT_EQ(call(2, "en").error().message, c.error);
  }
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM spot_explanations"), "0");
}

}  // namespace
}  // namespace veltraxin::commands
