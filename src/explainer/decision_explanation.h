#pragma once
// The explainer over one analysed decision: the explanation fingerprint of a
// `DecisionComparison` and what one explanation request needs (citations and
// the filled user prompt). Only the comparison's solver figures and the spot
// are hashed: the hand, the hero's cards, the seats and the stack are not, so
// equal decisions of different hands share one cached explanation.

#include <string>

#include "analysis/analysis_records.h"
#include "core/result.h"
#include "explainer/orchestrator.h"
#include "explainer/spot_explanation.h"

namespace veltraxin::explainer {

// 64 lower-case hexadecimal digits; the same whatever the language.
std::string compute_explanation_fingerprint(const analysis::DecisionComparison& decision);

// The fingerprint, the citations and the filled template of `lang`. A decision
// without an EV loss cannot be explained: "unscorable".
Result<PreparedExplanation> prepare_explanation(const analysis::DecisionComparison& decision,
                                                ExplanationLang lang);

}  // namespace veltraxin::explainer
