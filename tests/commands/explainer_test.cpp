// The explainer's cache around the service, against a fake explanation
// service on 127.0.0.1.

#include "commands/explainer.h"

#include <gtest/gtest.h>

#include "core/log.h"
#include "persistence/spot_explanation_store.h"
#include "support/fake_cloud_service.h"
#include "support/temp_database.h"

namespace veltraxin::commands {
namespace {

using explainer::ExplanationLang;

constexpr const char* kPath = "/v1/explanations";

std::string service_reply(const std::string& narrative) {
  return R"({"explanation":{"exact_fingerprint":"other","lang":"en","narrative":")" + narrative +
         R"(","citations":[],"provider":"someone","model":"model-7","token_count":77,)"
         R"("created_at":"2020-01-01T00:00:00Z"},"cache_hit":false})";
}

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
  EXPECT_LT(std::chrono::abs(now_utc() - fresh->created_at), std::chrono::minutes(1));
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(service.requests()[0].path, kPath);

  auto cached = explain_prepared(db.db(), kPrepared, client);
  ASSERT_TRUE(cached.ok());
  EXPECT_EQ(*cached, *fresh);
  EXPECT_EQ(service.requests().size(), 1u);

  // The other language is a different cache entry.
  auto spanish = kPrepared;
  spanish.lang = ExplanationLang::Es;
  ASSERT_TRUE(explain_prepared(db.db(), spanish, client).ok());
  EXPECT_EQ(service.requests().size(), 2u);
}

TEST_F(ExplainCache, ARefreshDiscardsTheRowAndAsksAgain) {
  service.answer_in_turn(kPath, {{200, service_reply("old -42.0 mBB/100")},
                                 {200, service_reply("new -42.0 mBB/100")}});
  auto client = provider();
  ASSERT_TRUE(explain_prepared(db.db(), kPrepared, client).ok());
  discard_cached_explanation(db.db(), "fp-1", ExplanationLang::En);
  auto refreshed = explain_prepared(db.db(), kPrepared, client);
  ASSERT_TRUE(refreshed.ok());
  EXPECT_EQ(refreshed->narrative, "new -42.0 mBB/100");
  EXPECT_EQ(db.scalar("SELECT narrative FROM spot_explanations"), "new -42.0 mBB/100");
}

TEST_F(ExplainCache, ThreeRepliesWithoutTheValueStoreNothing) {
  service.answer(kPath, 200, service_reply("It lost -42 mBB/100."));
  auto client = provider();
  auto failed = explain_prepared(db.db(), kPrepared, client);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "validation:EV loss vs best");
  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[1].body.find(R"("user_prompt":"FILLED\n\nIMPORTANT: your previous response)"),
            std::string::npos)
      << seen[1].body;
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM spot_explanations"), "0");
}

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
  persistence::Database closed;
  log::Capture capture;
  auto failed = explain_prepared(closed, kPrepared, client);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "persistence:Database not initialized");
  EXPECT_EQ(service.requests().size(), 1u);
  EXPECT_TRUE(capture.contains(
      log::Level::Warn,
      "spot_explanations cache read failed (treating as miss): Database not initialized"));

  discard_cached_explanation(closed, "fp-1", ExplanationLang::Es);
  EXPECT_TRUE(capture.contains(
      log::Level::Warn,
      "regenerate: cache delete failed for fingerprint fp-1 lang es: Database not initialized"));
}

TEST(ExplanationLanguage, OnlyTheTwoLowerCaseCodesAreAccepted) {
  EXPECT_EQ(*parse_explanation_lang("en"), ExplanationLang::En);
  EXPECT_EQ(*parse_explanation_lang("es"), ExplanationLang::Es);
  for (std::string text : {"ES", "EN", "en-US", "", "fr"}) {
    EXPECT_EQ(parse_explanation_lang(text).error().message,
              "unsupported lang '" + text + "'; expected 'en' or 'es'");
  }
}

}  // namespace
}  // namespace veltraxin::commands
