/*
 * Builds explanation fingerprints and drives the request-and-check loop. The fingerprint is the
 * SHA-256 hex of the canonical JSON of a fixed member set tagged with a scope.
 * `request_with_citation_check` asks the provider again, with a retry prompt, while a reply leaves
 * citations unquoted, up to `kMaxAttempts`. `new_spot_explanation` joins the prepared facts and
 * the accepted reply into a stored record.
 */
#include "explainer/orchestrator.h"

#include "core/sha256.h"
#include "explainer/canonical_json.h"

namespace veltraxin::explainer {

std::string explanation_fingerprint(const FingerprintFacts& facts) {
  // Insertion order is irrelevant because the canonical writer sorts keys. The "scope" value
  // separates these hashes from others built the same way.
  json::Value::Object members;
  members.push_back({"scope", json::Value("explanation_v1")});
  members.push_back({"spot", facts.spot});
  members.push_back({"hero_verb", json::Value(facts.hero_verb)});
  members.push_back({"hero_amount", number_or_null(facts.hero_amount)});
  members.push_back({"ev_loss_mbb", number_or_null(facts.ev_loss_mbb)});
  members.push_back({"best_ev_mbb", number_or_null(facts.best_ev_mbb)});
  members.push_back({"hero_ev_mbb", number_or_null(facts.hero_ev_mbb)});
  members.push_back({"range_freq", facts.range_freq});
  members.push_back({"hand_freq", facts.hand_freq});
  return sha256_hex(write_canonical_json(json::Value(std::move(members))));
}

Result<ExplanationReply> request_with_citation_check(const PreparedExplanation& prepared,
                                                     ExplanationProvider& provider) {
  ExplanationRequest request{prepared.fingerprint, prepared.lang, prepared.citations,
                             std::string(EXPLAINER_SYSTEM_PROMPT), prepared.user_prompt};
  for (int attempt = 1;; ++attempt) {
    // A provider failure returns its error at once; only citation misses lead to another attempt.
    VX_TRY(ExplanationReply reply, provider.request_explanation(request));
    std::vector<Citation> missing = missing_citations(prepared.citations, reply.narrative);
    if (missing.empty()) return reply;
    // After the last allowed attempt, the final narrative and its missing citations go into a
    // validation error.
    if (attempt == kMaxAttempts) {
      return Error{format_explainer_error(
          ExplainerError::validation(std::move(reply.narrative), std::move(missing)))};
    }
    // Each retry prompt is built from the original prompt and the latest missing list, so retry
    // text never piles up across attempts.
    request.user_prompt = retry_user_prompt(prepared.user_prompt, missing);
  }
}

SpotExplanation new_spot_explanation(const PreparedExplanation& prepared, ExplanationReply reply,
                                     Timestamp created_at) {
  // Fingerprint, language and citations come from the prepared request, while narrative, model and
  // token count come from the reply.
  return SpotExplanation{prepared.fingerprint,
                         prepared.lang,
                         std::move(reply.narrative),
                         prepared.citations,
                         std::string(kExplanationProvider),
                         std::move(reply.model),
                         reply.token_count,
                         created_at};
}

}  // namespace veltraxin::explainer
