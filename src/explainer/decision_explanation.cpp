/*
 * Connects an analysed decision to the explainer. The fingerprint hashes the spot, the hero's verb
 * and amount, the three EV figures and the solver frequencies. `prepare_explanation` refuses
 * decisions with no EV loss, then builds the fingerprint, citations and user prompt that one
 * request needs.
 */
#include "explainer/decision_explanation.h"

#include "domain/spot.h"
#include "explainer/explainer_error.h"
#include "explainer/prompts.h"

namespace veltraxin::explainer {

std::string compute_explanation_fingerprint(const analysis::DecisionComparison& decision) {
  const auto& point = decision.decision;
  FingerprintFacts facts;
  facts.spot = domain::write_spot_config_value(point.spot);
  facts.hero_verb = point.hero_action.action;
  facts.hero_amount = point.hero_action.amount;
  facts.ev_loss_mbb = decision.ev_loss_mbb_per_100;
  facts.best_ev_mbb = decision.best_action_ev_mbb_per_100;
  facts.hero_ev_mbb = decision.hero_action_ev_mbb_per_100;
  facts.range_freq = frequency_list_value(decision.solver_range_frequencies);
  // Missing hand frequencies become a JSON null, so the member is present in the hash either way.
  facts.hand_freq = decision.solver_hand_frequencies
                        ? frequency_list_value(*decision.solver_hand_frequencies)
                        : json::Value();
  return explanation_fingerprint(facts);
}

Result<PreparedExplanation> prepare_explanation(const analysis::DecisionComparison& decision,
                                                ExplanationLang lang) {
  // Checked first, so no fingerprint or prompt is built for a decision that cannot be scored.
  if (!decision.ev_loss_mbb_per_100) {
    return Error{format_explainer_error(ExplainerError::unscorable())};
  }
  const auto& point = decision.decision;
  const double ev_loss = *decision.ev_loss_mbb_per_100;
  PreparedExplanation prepared;
  prepared.fingerprint = compute_explanation_fingerprint(decision);
  prepared.lang = lang;
  // The citations are built once and reused both in the prompt and as what replies are later
  // checked against.
  prepared.citations = build_citations(point.hero_action.action, decision.solver_hand_frequencies,
                                       decision.solver_range_frequencies, ev_loss);
  PromptFacts facts;
  facts.board = point.spot.board.cards;
  facts.hero_position = point.hero_position;
  facts.villain_position = point.villain_position;
  facts.stack_bb = point.stack_bb;
  facts.hero_action = point.hero_action.action;
  facts.hero_amount = point.hero_action.amount;
  facts.ev_loss_mbb = ev_loss;
  prepared.user_prompt = build_user_prompt(lang, facts, prepared.citations);
  return prepared;
}

}  // namespace veltraxin::explainer
