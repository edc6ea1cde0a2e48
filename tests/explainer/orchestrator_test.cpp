/*
 * Exercises the explanation orchestration: the fingerprint over nine fact keys, the choice of
 * citations from hand and range frequencies, and the loop that asks the provider again when a
 * narrative misses a cited value. A scripted provider answers in order from a queue of replies or
 * errors. It records each request, so the tests can check the prompts of later attempts. The last
 * test pins the one-line text of each error kind.
 */
#include "explainer/orchestrator.h"

#include <gtest/gtest.h>

#include <deque>
#include <limits>

#include "core/sha256.h"

namespace veltraxin::explainer {
namespace {

// The shape of the analysis's frequency entries.
struct Frequency {
  std::string action_kind;
  // When absent, this is written as null in the canonical text, as the decision fingerprint shows.
  std::optional<double> size_pot_fraction;
  double frequency = 0;
  std::optional<double> ev_mbb_per_100;
};
using Frequencies = std::vector<Frequency>;

// These facts reach the edges of the number forms. 1e16 takes exponent form, 0.00001 stays
// positional, the default hand_freq Value writes null, and hero_ev_mbb is left unset.
FingerprintFacts sample_facts() {
  FingerprintFacts facts;
  facts.spot = *json::parse(R"({"pot":10,"board":[]})");
  facts.hero_verb = "call";
  facts.hero_amount = 6.5;
  facts.ev_loss_mbb = -42.04;
  facts.best_ev_mbb = 1e16;
  facts.range_freq = frequency_list_value(Frequencies{{"bet", 0.5, 0.00001, 100.0}});
  facts.hand_freq = json::Value();
  return facts;
}

TEST(ExplanationFingerprint, HashesTheCanonicalTextOfTheNineKeys) {
  // The nine keys are sorted alphabetically; the constant scope "explanation_v1" is among them,
  // and unset optionals are written as null.
  const std::string canonical =
      R"({"best_ev_mbb":1e16,"ev_loss_mbb":-42.04,"hand_freq":null,"hero_amount":6.5,)"
      R"("hero_ev_mbb":null,"hero_verb":"call","range_freq":[{"action_kind":"bet",)"
      R"("ev_mbb_per_100":100.0,"frequency":0.00001,"size_pot_fraction":0.5}],)"
      R"("scope":"explanation_v1","spot":{"board":[],"pot":10}})";
  EXPECT_EQ(explanation_fingerprint(sample_facts()), sha256_hex(canonical));
}

TEST(ExplanationFingerprint, FollowsEveryCoveredValueAndNothingElse) {
  const std::string base = explanation_fingerprint(sample_facts());
  // 64 characters, the length of a SHA-256 digest written in hex.
  EXPECT_EQ(base.size(), 64u);
  EXPECT_EQ(explanation_fingerprint(sample_facts()), base);

  FingerprintFacts non_finite = sample_facts();
  non_finite.hero_ev_mbb = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(explanation_fingerprint(non_finite), base);  // written as null, like none

  FingerprintFacts empty_hands = sample_facts();
  empty_hands.hand_freq = frequency_list_value(Frequencies{});
  FingerprintFacts other_amount = sample_facts();
  other_amount.hero_amount.reset();
  FingerprintFacts other_spot = sample_facts();
  other_spot.spot.set("pot", 11);
  FingerprintFacts other_frequency = sample_facts();
  other_frequency.range_freq = frequency_list_value(Frequencies{{"bet", 0.5, 0.00002, 100.0}});
  // Each copy changes one covered value: an empty hand list instead of null, a dropped amount, the
  // pot moving from 10 to 11, and a frequency nudged from 0.00001 to 0.00002.
  for (const auto& changed : {empty_hands, other_amount, other_spot, other_frequency}) {
    EXPECT_NE(explanation_fingerprint(changed), base);
  }
}

// The hand entry is matched to the action ignoring ASCII case, and the first match wins, so
// "raise" at 0.1234 gives 12.3% while the later "RAISE" at 0.9 is ignored. A tie at 0.6 between
// call and raise yields raise. No hand citation appears when the hand list is absent or empty, or
// when no entry matches exactly ("bets" is not "bet"). An empty range gives no range citation, and
// -0.04 shows as "-0.0".
TEST(ExplanationCitations, PickTheMatchingHandEntryTheTopRangeEntryAndTheLoss) {
  struct Case {
    std::string hero_action;
    std::optional<Frequencies> hand;
    Frequencies range;
    double ev_loss;
    std::vector<Citation> expected;
  };
  const std::vector<Case> cases{
      {"Raise",
       Frequencies{{"call", {}, 0.3, {}}, {"raise", 0.75, 0.1234, {}}, {"RAISE", {}, 0.9, {}}},
       {{"fold", {}, 0.4, {}}, {"call", {}, 0.6, {}}, {"raise", {}, 0.6, {}}},
       -42.04,
       {{"hand-specific raise frequency", "12.3%"},
        {"range-wide raise frequency", "60.0%"},
        {"EV loss vs best", "-42.0 mBB/100"}}},
      {"check", std::nullopt, {}, -0.04, {{"EV loss vs best", "-0.0 mBB/100"}}},
      {"check", Frequencies{}, {{"bet", {}, 1.0, {}}}, 0.0,
       {{"range-wide bet frequency", "100.0%"}, {"EV loss vs best", "0.0 mBB/100"}}},
      {"bet", Frequencies{{"bets", {}, 0.5, {}}}, {{"bet", {}, 0.5, {}}}, -3.0,
       {{"range-wide bet frequency", "50.0%"}, {"EV loss vs best", "-3.0 mBB/100"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_citations(c.hero_action, c.hand, c.range, c.ev_loss), c.expected)
        << c.hero_action;
  }
}

// A provider that answers from a script and records every request.
class ScriptedProvider : public ExplanationProvider {
 public:
  explicit ScriptedProvider(std::deque<Result<ExplanationReply>> script)
      : script_(std::move(script)) {}
  // The request is recorded before the answer is taken, so a request answered with an error still
  // counts.
  Result<ExplanationReply> request_explanation(const ExplanationRequest& request) override {
    requests.push_back(request);
    auto next = script_.front();
    script_.pop_front();
    return next;
  }
  // Public, so the tests can read back each prompt that was sent.
  std::vector<ExplanationRequest> requests;

 private:
  std::deque<Result<ExplanationReply>> script_;
};

// A Spanish preparation with two citations. Its prompt is a plain marker, so each retry prompt can
// be compared by simple concatenation.
const PreparedExplanation kPrepared{"fp",
                                    ExplanationLang::Es,
                                    {{"range-wide bet frequency", "60.0%"},
                                     {"EV loss vs best", "-42.0 mBB/100"}},
                                    "FILLED TEMPLATE"};

// Model and token count are fixed; only the narrative differs between replies.
ExplanationReply reply(const std::string& narrative) {
  return ExplanationReply{narrative, "m", 9};
}

// The first reply quotes 60.0% but not the loss, so the second request appends a note naming only
// the loss. Fingerprint, language, citations and system prompt stay the same on every attempt.
TEST(CitationCheck, AMissedValueIsAskedForAgainWithOnlyThatReplysMisses) {
  ScriptedProvider provider({reply("60.0% but no loss"), reply("60.0% and -42.0 mBB/100")});
  auto accepted = request_with_citation_check(kPrepared, provider);
  ASSERT_TRUE(accepted.ok()) << accepted.error().message;
  EXPECT_EQ(accepted->narrative, "60.0% and -42.0 mBB/100");
  ASSERT_EQ(provider.requests.size(), 2u);
  EXPECT_EQ(provider.requests[0].user_prompt, "FILLED TEMPLATE");
  EXPECT_EQ(provider.requests[1].user_prompt,
            "FILLED TEMPLATE\n\n" + build_citation_retry_note({kPrepared.citations[1]}));
  for (const auto& request : provider.requests) {
    EXPECT_EQ(request.exact_fingerprint, "fp");
    EXPECT_EQ(request.lang, ExplanationLang::Es);
    EXPECT_EQ(request.citations, kPrepared.citations);
    EXPECT_EQ(request.system_prompt, EXPLAINER_SYSTEM_PROMPT);
  }
}

// The second reply missed both values, so the third request's note lists both. The final error,
// however, names only what the third reply missed.
TEST(CitationCheck, ThreeMissesFailWithTheLastReplysLabels) {
  ScriptedProvider provider({reply("-42.0 mBB/100"), reply("nothing"), reply("60.0% only")});
  auto failed = request_with_citation_check(kPrepared, provider);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "validation:EV loss vs best");
  ASSERT_EQ(provider.requests.size(), 3u);
  // Each retry carries the note of the reply before it, never an older one.
  EXPECT_EQ(provider.requests[2].user_prompt,
            "FILLED TEMPLATE\n\n" + build_citation_retry_note(kPrepared.citations));
}

// A provider error on the second attempt is returned unchanged, and the third scripted reply is
// never requested.
TEST(CitationCheck, AServiceFailureEndsTheAttemptsAtOnce) {
  ScriptedProvider provider({reply("no numbers"), Error{"network:timed out"}, reply("unused")});
  auto failed = request_with_citation_check(kPrepared, provider);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "network:timed out");
  EXPECT_EQ(provider.requests.size(), 2u);
}

// A validation error joins the missing labels with bare commas, even though labels may contain
// spaces; its first argument does not appear in the text. Rate-limit and quota errors carry fixed
// texts with no message.
TEST(ExplainerErrors, TextFormsAreThePagesOneLiners) {
  EXPECT_EQ(format_explainer_error(ExplainerError::unscorable()), "unscorable");
  EXPECT_EQ(format_explainer_error(ExplainerError::persistence("disk full")),
            "persistence:disk full");
  EXPECT_EQ(format_explainer_error(ExplainerError::validation(
                "narrative", {{"a b", "1"}, {"c", "2"}})),
            "validation:a b,c");
  EXPECT_EQ((CloudError{CloudError::Kind::Network, "M"}.text()), "network:M");
  EXPECT_EQ((CloudError{CloudError::Kind::Provider, "503: M"}.text()), "provider:503: M");
  EXPECT_EQ((CloudError{CloudError::Kind::RateLimited, {}}.text()), "ratelimit:try-later");
  EXPECT_EQ((CloudError{CloudError::Kind::QuotaExceeded, {}}.text()), "quota:exceeded");
}

}  // namespace
}  // namespace veltraxin::explainer
