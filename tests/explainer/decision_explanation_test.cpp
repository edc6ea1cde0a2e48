// The explainer over a real analysed decision: what is hashed into the cache
// key, and the prompt and citations a decision yields.

#include "explainer/decision_explanation.h"

#include <gtest/gtest.h>

#include "core/sha256.h"
#include "support/analysed_decision.h"

namespace veltraxin::explainer {
namespace {

using analysis::ActionFrequency;
using analysis::DecisionComparison;

// Each test starts from the same shared analysed decision, returned by value so that the mutations
// below stay local.
DecisionComparison sample_decision() {
  return testing::sample_analysed_decision();
}

TEST(DecisionExplanation, TheFingerprintHashesTheCanonicalTextOfTheDecision) {
  // Written out by hand: this text is the cache key shared with the service,
  // so any drift in it (key order, number forms, the spot's form) shows here.
  const std::string canonical =
      R"({"best_ev_mbb":12.04,"ev_loss_mbb":-42.04,)"
      R"("hand_freq":[{"action_kind":"call","ev_mbb_per_100":null,"frequency":0.123,)"
      R"("size_pot_fraction":null}],"hero_amount":6.5,"hero_ev_mbb":-30.0,"hero_verb":"Call",)"
      R"("range_freq":[{"action_kind":"fold","ev_mbb_per_100":null,"frequency":0.55,)"
      R"("size_pot_fraction":null},{"action_kind":"call","ev_mbb_per_100":null,)"
      R"("frequency":0.3,"size_pot_fraction":null},{"action_kind":"raise",)"
      R"("ev_mbb_per_100":null,"frequency":0.15,"size_pot_fraction":0.75}],)"
      R"("scope":"explanation_v1","spot":{"ante":0,"big_blind":100,)"
      R"("board":{"cards":[{"rank":14,"suit":3},{"rank":7,"suit":2},{"rank":2,"suit":0}],)"
      R"("street":"Flop"},"dead_money":0,)"
      R"("first_to_act":"IP","game":"NLHE","position1":"OOP","position2":"IP",)"
      R"("pot_initial":1300,"prior_action_summary":"BTN raises, BB calls","rake_cap":0,)"
      R"("rake_pct":0.0,"small_blind":50,"stack_effective":9850}})";
  // The hash covers the exact text: keys sorted at every depth, floats such as hero_ev_mbb -30.0
  // and rake_pct 0.0 keeping their ".0", and blinds, pot and stack staying integers.
  EXPECT_EQ(compute_explanation_fingerprint(sample_decision()), sha256_hex(canonical));
}

// The fingerprint ignores which hand, step, player, hole cards, positions, stack, solve quality
// and solve source the decision came from. Equal spots from different hands therefore share one
// cache key.
TEST(DecisionExplanation, EqualDecisionsOfOtherHandsSeatsAndLanguagesShareTheFingerprint) {
  const std::string base = compute_explanation_fingerprint(sample_decision());
  // prepare_explanation stores the same fingerprint for English and Spanish, so the language never
  // enters the key.
  EXPECT_EQ(prepare_explanation(sample_decision(), ExplanationLang::En)->fingerprint, base);
  EXPECT_EQ(prepare_explanation(sample_decision(), ExplanationLang::Es)->fingerprint, base);

  DecisionComparison elsewhere = sample_decision();
  elsewhere.decision.decision_index = 0;
  elsewhere.decision.step_index = 3;
  elsewhere.decision.hero_action.player_name = "Other";
  elsewhere.decision.hero_action.raw = "Other: calls 6.50";
  elsewhere.decision.hero_cards = {"2d", "2s"};
  elsewhere.decision.hero_position = "CO";
  elsewhere.decision.villain_position.reset();
  elsewhere.decision.stack_bb = 40.0;
  elsewhere.quality = solver::ExtendedQuality::Training;
  elsewhere.solve_source = analysis::LibraryCacheHit{"rec-9"};
  EXPECT_EQ(compute_explanation_fingerprint(elsewhere), base);

  // Each copy changes one covered fact, so each fingerprint must differ from the base.
  std::vector<DecisionComparison> changed(5, sample_decision());
  changed[0].solver_hand_frequencies.reset();
  changed[1].solver_hand_frequencies = std::vector<ActionFrequency>{};
  changed[2].ev_loss_mbb_per_100.reset();
  // The canonical text carries hero_verb "Call", so lower-casing the action alone yields another
  // key.
  changed[3].decision.hero_action.action = "call";
  changed[4].decision.spot.pot_initial = 1301;
  for (const auto& c : changed) EXPECT_NE(compute_explanation_fingerprint(c), base);
  // Absent hand frequencies and an empty list of them hash differently, so null and [] stay
  // distinct in the written text.
  EXPECT_NE(compute_explanation_fingerprint(changed[0]),
            compute_explanation_fingerprint(changed[1]));
}

// Citations come in a fixed order: the hand's frequency for the hero's action, then the range's
// leading action, then the EV loss. Each value is preformatted to one decimal, and the action
// keeps the decision's capital "Call".
TEST(DecisionExplanation, ADecisionGivesItsCitationsAndFilledPrompt) {
  auto prepared = prepare_explanation(sample_decision(), ExplanationLang::En);
  ASSERT_TRUE(prepared.ok()) << prepared.error().message;
  EXPECT_EQ(prepared->lang, ExplanationLang::En);
  EXPECT_EQ(prepared->citations, (std::vector<Citation>{{"hand-specific call frequency", "12.3%"},
                                                        {"range-wide fold frequency", "55.0%"},
                                                        {"EV loss vs best", "-42.0 mBB/100"}}));
  EXPECT_EQ(prepared->user_prompt,
            "Spot: [Card { rank: Ace, suit: Spades }, Card { rank: Seven, suit: Hearts }, Card { "
            "rank: Two, suit: Clubs }] board, BTN vs BB, 98 BB effective.\n"
            "Hero action: Call 6.50.\n"
            "\n"
            "Solver data (cite these values exactly):\n"
            "- hand-specific call frequency: 12.3%\n"
            "- range-wide fold frequency: 55.0%\n"
            "- EV loss vs best: -42.0 mBB/100\n"
            "\n"
            "Summary: hero lost -42.0 mBB/100.\n"
            "\n"
            "Write the explanation in English. 4 sentences maximum. Cite every value above "
            "verbatim.");
  // The Spanish preparation shares the citations byte for byte. Only the template differs, placing
  // "board" before the cards instead of after them.
  auto spanish = prepare_explanation(sample_decision(), ExplanationLang::Es);
  EXPECT_EQ(spanish->citations, prepared->citations);
  EXPECT_EQ(spanish->user_prompt.rfind("Spot: board [Card { rank: Ace", 0), 0u);
}

// With no EV loss there is nothing to score, so preparation fails with the bare text "unscorable"
// instead of building a prompt.
TEST(DecisionExplanation, ADecisionWithoutAnEvLossIsUnscorable) {
  DecisionComparison unmatched = sample_decision();
  unmatched.ev_loss_mbb_per_100.reset();
  auto prepared = prepare_explanation(unmatched, ExplanationLang::En);
  ASSERT_FALSE(prepared.ok());
  EXPECT_EQ(prepared.error().message, "unscorable");
}

}  // namespace
}  // namespace veltraxin::explainer
