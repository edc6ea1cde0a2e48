/*
 * Checks the ICM commands through the test AppFixture: each case calls a command with a JSON body
 * and compares the JSON answer or the error text. Cases cover both argument shapes, object and
 * positional array. They also cover type and range refusals from argument parsing, and refusals
 * raised by the command bodies, such as chip overflow, empty and zero-chip deals, and an
 * out-of-range hero.
 */
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltraxin::app {
namespace {

// Every confidence status set to confirmed; spliced into the decision inputs and expected back
// unchanged in each answer.
const std::string kConfirmed =
    R"({"payouts_status":"confirmed","players_remaining_status":"confirmed","avg_stack_status":"confirmed"})";

TEST(IcmCommands, AnswerTheirRecordsOrTheBodysErrorText) {
  testing::AppFixture fixture;
  // ok chooses which field of the Answer is compared: json on success, error otherwise.
  struct Case {
    std::string command;
    std::string body;
    bool ok;
    std::string answer;
  };
  // Worked numbers: stacks 3000 and 1000 with one payout give 3000/4000 = 0.75 and 0.25 in either
  // input shape. 18446744073709551615 is the largest u64, so adding the second stack overflows.
  // compute_deal answers blend_alpha 1.0 for a requested 2.5, with blend equal to the ICM split,
  // and chip_chop is 60/30/10 of the 100 pool, in proportion to 6000/3000/1000. The PKO case has
  // two bounties for three stacks, so it is skipped with every value zero rather than refused.
  const std::vector<Case> cases{
      {"compute_icm_equities", R"({"input":{"stacks":[3000,1000],"payouts":[1]}})", true,
       R"({"dollar_equities":[0.75,0.25],"method":"malmuth_harville","mc_iterations":null})"},
      {"compute_icm_equities", R"({"input":[[3000,1000],[1]]})", true,
       R"({"dollar_equities":[0.75,0.25],"method":"malmuth_harville","mc_iterations":null})"},
      {"compute_icm_equities", R"({"input":[[18446744073709551615,1],[1]]})", false,
       "ICM stacks total more chips than a 64-bit chip count can hold"},
      {"compute_bubble_factors",
       R"({"stacks":[1000,1000,1000],"payouts":[0.5,0.3,0.2],"heroIndex":0})", true,
       R"([{"villain_index":1,"bubble_factor":1.3333333333333333},)"
       R"({"villain_index":2,"bubble_factor":1.3333333333333333}])"},
      {"compute_bubble_factors", R"({"stacks":[1000],"payouts":[50,30.5,19.5],"heroIndex":0})",
       true, "[]"},
      {"compute_bubble_factors",
       R"({"stacks":[1000,1000,1000],"payouts":[0.5,0.3,0.2],"heroIndex":3})", false,
       "hero_index 3 out of range (stacks.len() = 3)"},
      {"compute_bubble_factors",
       R"({"stacks":[1000,1000,1000],"payouts":[0.5,0.3,0.2],"heroIndex":-1})", false,
       "invalid args `heroIndex` for command `compute_bubble_factors`: invalid value: integer "
       "`-1`, expected u32"},
      {"compute_bubble_factors",
       R"({"stacks":[1000,1000,1000],"payouts":[0.5,0.3,0.2],"heroIndex":1.5})", false,
       "invalid args `heroIndex` for command `compute_bubble_factors`: invalid type: floating "
       "point `1.5`, expected u32"},
      {"compute_bubble_factors", R"({"stacks":[1000,-1],"payouts":[1],"heroIndex":0})", false,
       "invalid args `stacks` for command `compute_bubble_factors`: invalid value: integer `-1`, "
       "expected u64"},
      {"compute_deal",
       R"({"input":{"stacks":[6000,3000,1000],"payouts":[50,30,20],"blend_alpha":2.5}})", true,
       R"({"icm":[41.23809523809524,33.833333333333336,24.928571428571427],)"
       R"("chip_chop":[60.0,30.0,10.0],)"
       R"("blend":[41.23809523809524,33.833333333333336,24.928571428571427],)"
       R"("total_pool":100.0,"blend_alpha":1.0})"},
      {"compute_deal", R"({"input":{"stacks":[0,0],"payouts":[1]}})", false,
       "total chips is zero"},
      {"compute_deal", R"({"input":{"stacks":[],"payouts":[1]}})", false,
       "deal needs at least one player"},
      {"analyze_tournament_decision",
       R"({"input":{"icm_input":{"stacks":[1000,3000],"payouts":[1.0]},"hero_index":0,)"
       R"("villain_index":1,"hero_action":"fold","pot_before_action":2000,)"
       R"("hero_stack_at_risk":1000,"hero_equity_vs_villain_range":0.5,"confidence":)" +
           kConfirmed + "}}",
       true,
       R"({"verdict":"fold","skip_reason":null,"ev_action_icm":0.25,)"
       R"("ev_fold_icm":0.16666666666666666,"delta_ev":0.08333333333333334,)"
       R"("delta_ev_margin":0.0,"delta_ev_chips":500.0,)"
       R"("equity_needed_chipev":0.3333333333333333,"equity_needed_icm":0.3333333333333333,)"
       R"("icm_premium":0.0,"hero_equity":0.5,"confidence":)" +
           kConfirmed + "}"},
      {"analyze_satellite_decision",
       R"({"input":{"icm_input":{"stacks":[1000,2000,3000],"payouts":[]},"seats_paid":3,)"
       R"("seat_value":100,"hero_index":0,"villain_index":1,"pot_before_action":300,)"
       R"("hero_stack_at_risk":1000,"hero_equity_vs_villain_range":0.5,"confidence":)" +
           kConfirmed + "}}",
       true,
       R"({"verdict":"fold","skip_reason":null,"qual_prob_fold":1.0,"qual_prob_call_win":1.0,)"
       R"("qual_prob_call_lose":0.0,"ev_fold":100.0,"ev_call":50.0,"delta_ev":-50.0,)"
       R"("delta_ev_margin":0.0,"is_safe":true,"safe_threshold":0.95,"hero_equity":0.5,)"
       R"("confidence":)" +
           kConfirmed + "}"},
      {"analyze_pko_decision",
       R"({"input":{"icm_input":{"stacks":[1000,3000,2000],"payouts":[1]},)"
       R"("bounty_info":{"bounties":[10,10],"immediate_share":0.5},"hero_index":0,)"
       R"("villain_index":1,"pot_before_action":2000,"hero_stack_at_risk":1000,)"
       R"("hero_equity_vs_villain_range":0.5,"confidence":)" +
           kConfirmed + "}}",
       true,
       R"({"verdict":"skip","skip_reason":"bounty_info.bounties length does not match )"
       R"(icm_input.stacks length","ev_fold_icm":0.0,"ev_fold_future_bounty":0.0,)"
       R"("ev_call_icm_only":0.0,"bounty_value_immediate":0.0,)"
       R"("bounty_value_future_head":0.0,"bounty_value_total":0.0,"ev_call_total":0.0,)"
       R"("delta_ev":0.0,"delta_ev_margin":0.0,"equity_needed_chipev":0.0,)"
       R"("equity_needed_icm":0.0,"equity_needed_pko":0.0,"bounty_premium":0.0,)"
       R"("hero_equity":0.5,"confidence":)" +
           kConfirmed + "}"},
      {"analyze_pko_decision", R"({"input":"pko"})", false,
       "invalid args `input` for command `analyze_pko_decision`: invalid type: string \"pko\", "
       "expected struct PkoDecisionInput"},
      {"analyze_satellite_decision", "{}", false,
       "invalid args `input` for command `analyze_satellite_decision`: command "
       "analyze_satellite_decision missing required key input"},
  };
  // Both command and body go into each failure message, since several cases share a command name.
  for (const Case& c : cases) {
    Answer answer = fixture.call(c.command, c.body);
    EXPECT_EQ(answer.ok, c.ok) << c.command << " " << c.body;
    EXPECT_EQ(c.ok ? answer.json : answer.error, c.answer) << c.command << " " << c.body;
  }
}

}  // namespace
}  // namespace veltraxin::app
