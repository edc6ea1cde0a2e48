// The JSON forms of the ICM tools' inputs and results: every input is read
// from an object or from the array of its fields, every result written with
// its keys in declaration order.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "icm/bubble_factor.h"
#include "icm/deal.h"
#include "icm/decision.h"
#include "icm/icm_equities.h"
#include "icm/pko.h"
#include "icm/satellite.h"
#include "support/json_outcomes.h"

namespace veltraxin::icm {
namespace {

using testing::value_outcome;

// The three confidence levels all differ, so a reader that swapped two of the fields would fail
// the equality checks below.
const std::string kConfidence =
    R"({"payouts_status":"confirmed","players_remaining_status":"inferred","avg_stack_status":"stale"})";

// Returns a complete DecisionInput object. The extra text is spliced in right after the confidence
// object and before the closing brace, so it must be empty or begin with a comma.
std::string decision_object(const std::string& extra) {
  return R"({"icm_input":{"stacks":[1000,3000],"payouts":[1]},"hero_index":0,"villain_index":1,)"
         R"("hero_action":"call","pot_before_action":2000,"hero_stack_at_risk":1000,)"
         R"("hero_equity_vs_villain_range":0.5,"confidence":)" +
         kConfidence + extra + "}";
}

// Each case pairs a JSON text with what value_outcome reports for it: "ok" when the type reads it,
// otherwise the reader's error message word for word.
TEST(IcmForms, ReadersAcceptTheirFormsAndNameWhatIsWrong) {
  struct Case {
    std::string text;
    std::string outcome;
  };
  // IcmInput reads an object or a two-element array of stacks then payouts. Stacks must be
  // non-negative integers, so 250.5 and -1 are refused, and payouts is required.
  const std::vector<Case> icm_inputs{
      {R"({"stacks":[5000,3000,2000],"payouts":[50,30,20]})", "ok"},
      {R"([[5000,3000,2000],[50,30,20]])", "ok"},
      {R"({"stacks":[100,250.5],"payouts":[]})",
       "invalid type: floating point `250.5`, expected u64"},
      {R"({"stacks":[-1],"payouts":[]})", "invalid value: integer `-1`, expected u64"},
      {R"({"stacks":{},"payouts":[]})", "invalid type: map, expected a sequence"},
      {R"({"stacks":[1]})", "missing field `payouts`"},
      {R"([[1]])", "invalid length 1, expected struct IcmInput with 2 elements"},
      {R"("stacks")", "invalid type: string \"stacks\", expected struct IcmInput"},
  };
  for (const Case& c : icm_inputs) EXPECT_EQ(value_outcome<IcmInput>(c.text), c.outcome) << c.text;

  // DecisionInput skips unknown keys such as the misspelt hero_indx and accepts a null call
  // frequency. The action is a lower-case variant name or a one-key object, and confidence may not
  // be null. A wrongly typed element such as -1 is reported ahead of the short length of its
  // array.
  const std::vector<Case> decisions{
      {decision_object(""), "ok"},
      {decision_object(R"(,"villain_call_frequency":null)"), "ok"},
      {decision_object(R"(,"hero_indx":"anything")"), "ok"},
      {R"([[[1000,3000],[1]],0,1,"jam",2000,1000,0.5])",
       "invalid length 8, expected struct DecisionInput with 9 elements"},
      {R"([[[1000,3000],[1]],0,1,"jam",2000,1000,0.5,null,["confirmed","inferred","stale"]])",
       "ok"},
      {R"([[[1000,3000],[1]],0,1,{"fold":null},2000,1000,0.5,0.3,["confirmed","confirmed","confirmed"]])",
       "ok"},
      {R"([[[1000,3000],[1]],0,1,"Jam",2000,1000,0.5,0.3,["confirmed","confirmed","confirmed"]])",
       "unknown variant `Jam`, expected one of `call`, `jam`, `fold`"},
      {R"([[[1000,3000],[1]],-1,1,"jam",2000,1000,0.5])",
       "invalid value: integer `-1`, expected usize"},
      {R"([[[1000,3000],[1]],0,1,"jam",2000,1000,0.5,0.3,null])",
       "invalid type: null, expected struct IcmConfidence"},
      {R"([[[1000,3000],[1]],0,1,"jam",2000,1000,0.5,0.3,["confirmed","unknown","stale"]])",
       "unknown variant `unknown`, expected one of `confirmed`, `inferred`, `stale`"},
      {R"(["icm",0,1,"jam",2000,1000,0.5,0.3,["confirmed","confirmed","confirmed"]])",
       "invalid type: string \"icm\", expected struct IcmInput"},
  };
  for (const Case& c : decisions) {
    EXPECT_EQ(value_outcome<DecisionInput>(c.text), c.outcome) << c.text;
  }

  // A DealInput may leave out blend_alpha, but an explicit null is refused, and a four-element
  // array is too long.
  const std::vector<Case> deals{
      {R"({"stacks":[100,50],"payouts":[70,30]})", "ok"},
      {R"([[100,50],[70,30]])", "ok"},
      {R"({"stacks":[100,50],"payouts":[70,30],"blend_alpha":null})",
       "invalid type: null, expected f64"},
      {R"([[100,50],[70,30],0.5,1])", "invalid length 4, expected fewer elements in array"},
  };
  for (const Case& c : deals) EXPECT_EQ(value_outcome<DealInput>(c.text), c.outcome) << c.text;

  // The PKO array form has eight positions, the second being a nested pair of bounties and
  // immediate share. In object form, BountyInfo cannot omit immediate_share.
  const std::string pko_array =
      R"([[[1000,3000],[1]],[[10,10],0.5],0,1,2000,1000,0.5,["confirmed","confirmed","stale"]])";
  EXPECT_EQ(value_outcome<PkoDecisionInput>(pko_array), "ok");
  EXPECT_EQ(value_outcome<PkoDecisionInput>(R"([[[1000,3000],[1]],[[10,10],0.5],0,1])"),
            "invalid length 4, expected struct PkoDecisionInput with 8 elements");
  EXPECT_EQ(value_outcome<BountyInfo>(R"({"bounties":[10]})"), "missing field `immediate_share`");

  // The second satellite position is a count, so 2.0 is refused as a floating-point value even
  // though it is whole.
  EXPECT_EQ(value_outcome<SatelliteInput>(
                R"([[[1000,3000],[]],2.0,100,0,1,300,1000,0.5,["confirmed","confirmed","stale"]])"),
            "invalid type: floating point `2.0`, expected usize");
  EXPECT_EQ(value_outcome<SatelliteInput>(R"([[[1000,3000],[]],2,100])"),
            "invalid length 3, expected struct SatelliteInput with 9 elements");
}

// One decision written once as an object and once as an array must read to equal records,
// including the optional call frequency and each confidence level.
TEST(IcmForms, ObjectAndArrayFormsReadTheSameRecord) {
  auto object = json::parse(decision_object(R"(,"villain_call_frequency":0.4)"));
  auto array = json::parse(
      R"([{"stacks":[1000,3000],"payouts":[1]},0,1,"call",2000,1000,0.5,0.4,)"
      R"(["confirmed","inferred","stale"]])");
  ASSERT_TRUE(object.ok() && array.ok());
  auto from_object = json::from_value<DecisionInput>(*object);
  auto from_array = json::from_value<DecisionInput>(*array);
  ASSERT_TRUE(from_object.ok() && from_array.ok());
  EXPECT_EQ(*from_object, *from_array);
  EXPECT_EQ(from_object->villain_call_frequency, 0.4);
  EXPECT_EQ(from_object->confidence,
            (IcmConfidence{ConfidenceLevel::confirmed, ConfidenceLevel::inferred,
                           ConfidenceLevel::stale}));

  // A two-element deal array leaves blend_alpha at 0.0.
  auto deal = json::parse(R"([[100,50],[70,30]])");
  ASSERT_TRUE(deal.ok());
  EXPECT_EQ(*json::from_value<DealInput>(*deal), (DealInput{{100, 50}, {70, 30}, 0.0}));
}

TEST(IcmForms, ResultsWriteEveryKeyInOrder) {
  DecisionResult jam;
  jam.verdict = DecisionVerdict::jam;
  // JSON has no NaN, so a NaN delta_ev is written as null. Fields left unset are written as 0.0
  // with a decimal point, and the confidence levels not set here default to confirmed.
  jam.delta_ev = std::numeric_limits<double>::quiet_NaN();
  jam.confidence.avg_stack_status = ConfidenceLevel::inferred;
  EXPECT_EQ(json::to_text(jam),
            R"({"verdict":"jam","skip_reason":null,"ev_action_icm":0.0,"ev_fold_icm":0.0,)"
            R"("delta_ev":null,"delta_ev_margin":0.0,"delta_ev_chips":0.0,)"
            R"("equity_needed_chipev":0.0,"equity_needed_icm":0.0,"icm_premium":0.0,)"
            R"("hero_equity":0.0,"confidence":{"payouts_status":"confirmed",)"
            R"("players_remaining_status":"confirmed","avg_stack_status":"inferred"}})");

  // Infinity is also written as null, and mc_iterations is written as a plain integer, or as null
  // when it is absent.
  IcmEquitiesResult sampled{{0.5, std::numeric_limits<double>::infinity()},
                            IcmMethod::monte_carlo, 50'000};
  EXPECT_EQ(json::to_text(sampled),
            R"({"dollar_equities":[0.5,null],"method":"monte_carlo","mc_iterations":50000})");
  EXPECT_EQ(json::to_text(IcmEquitiesResult{}),
            R"({"dollar_equities":[],"method":"malmuth_harville","mc_iterations":null})");

  EXPECT_EQ(json::to_text(std::vector<BubbleFactorEntry>{{1, 1.5}, {2, 1.0}}),
            R"([{"villain_index":1,"bubble_factor":1.5},{"villain_index":2,"bubble_factor":1.0}])");
  EXPECT_EQ(json::to_text(DealResult{{1.0}, {2.0}, {1.5}, 3.0, 0.5}),
            R"({"icm":[1.0],"chip_chop":[2.0],"blend":[1.5],"total_pool":3.0,"blend_alpha":0.5})");

  // A skip result still writes every numeric field, as 0.0 unless set, along with the reason
  // string and the threshold given here.
  SatelliteDecisionResult satellite;
  satellite.verdict = DecisionVerdict::skip;
  satellite.skip_reason = "seat_value must be positive";
  satellite.safe_threshold = 0.95;
  EXPECT_EQ(json::to_text(satellite),
            R"({"verdict":"skip","skip_reason":"seat_value must be positive",)"
            R"("qual_prob_fold":0.0,"qual_prob_call_win":0.0,"qual_prob_call_lose":0.0,)"
            R"("ev_fold":0.0,"ev_call":0.0,"delta_ev":0.0,"delta_ev_margin":0.0,)"
            R"("is_safe":false,"safe_threshold":0.95,"hero_equity":0.0,"confidence":)"
            R"({"payouts_status":"confirmed","players_remaining_status":"confirmed",)"
            R"("avg_stack_status":"confirmed"}})");

  // Instead of spelling out the whole PKO text, each key is searched for from the end of the
  // previous match, so a missing key or one out of order fails on that key.
  const std::string pko = json::to_text(PkoDecisionResult{});
  const std::vector<std::string> keys{
      "verdict",          "skip_reason",          "ev_fold_icm",       "ev_fold_future_bounty",
      "ev_call_icm_only", "bounty_value_immediate", "bounty_value_future_head",
      "bounty_value_total", "ev_call_total",      "delta_ev",          "delta_ev_margin",
      "equity_needed_chipev", "equity_needed_icm", "equity_needed_pko", "bounty_premium",
      "hero_equity",      "confidence"};
  std::size_t at = 0;
  for (const std::string& key : keys) {
    const std::size_t found = pko.find("\"" + key + "\":", at);
    ASSERT_NE(found, std::string::npos) << key;
    // The search text includes the quotes and the colon. This keeps "delta_ev" from matching
    // inside "delta_ev_margin", and moving past each match stops a later key from matching earlier
    // text.
    at = found + key.size();
  }
}

}  // namespace
}  // namespace veltraxin::icm
