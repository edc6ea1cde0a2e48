#pragma once
// The spot explainer's own rules, apart from storage: the explanation
// fingerprint, the citations a decision yields, and the up to three attempts
// at the service with the check that every cited value is quoted verbatim.
//
// The analysis records are read through templates: any frequency entry with
// `action_kind`, `size_pot_fraction`, `frequency` and `ev_mbb_per_100` will do.
//
// The fingerprint is the cache key and is sent to the service: it must be the
// same for the same decision whatever the language, the hand, the hero's cards
// or the seats, so equal decisions of different hands share one explanation.

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "explainer/cloud_provider.h"
#include "explainer/explainer_error.h"
#include "explainer/prompts.h"
#include "explainer/spot_explanation.h"
#include "json/value.h"

namespace veltraxin::explainer {

// Stored in every new explanation's `provider`, whatever the service answers.
inline constexpr std::string_view kExplanationProvider = "anthropic";
inline constexpr int kMaxAttempts = 3;

inline json::Value number_or_null(double value) {
  return json::Value(value);
}
inline json::Value number_or_null(const std::optional<double>& value) {
  return value ? json::Value(*value) : json::Value();
}

// The array form of a frequency list inside the fingerprint.
template <class Frequencies>
json::Value frequency_list_value(const Frequencies& entries) {
  json::Value::Array out;
  for (const auto& entry : entries) {
    json::Value::Object members;
    members.push_back({"action_kind", json::Value(entry.action_kind)});
    members.push_back({"size_pot_fraction", number_or_null(entry.size_pot_fraction)});
    members.push_back({"frequency", number_or_null(entry.frequency)});
    members.push_back({"ev_mbb_per_100", number_or_null(entry.ev_mbb_per_100)});
    out.push_back(json::Value(std::move(members)));
  }
  return json::Value(std::move(out));
}

// The nine keys the fingerprint covers. `range_freq` and `hand_freq` are
// array values (frequency_list_value); `hand_freq` is null when the decision
// has no hand frequencies.
struct FingerprintFacts {
  json::Value spot;
  std::string hero_verb;
  std::optional<double> hero_amount;
  std::optional<double> ev_loss_mbb;
  double best_ev_mbb = 0;
  std::optional<double> hero_ev_mbb;
  json::Value range_freq;
  json::Value hand_freq;
};

// SHA-256 of the canonical JSON text of the facts with "scope":
// "explanation_v1", as 64 lower-case hexadecimal digits.
std::string explanation_fingerprint(const FingerprintFacts& facts);

// The decision's citations, in order: the hand-specific frequency of the
// hero's action (first entry whose kind matches, ASCII case folded), the
// range-wide frequency of the most frequent action (the last of equal
// highest), and the EV loss; one to three in all.
template <class Frequencies>
std::vector<Citation> build_citations(std::string_view hero_action,
                                      const std::optional<Frequencies>& hand_frequencies,
                                      const Frequencies& range_frequencies, double ev_loss_mbb) {
  std::vector<Citation> citations;
  if (hand_frequencies) {
    for (const auto& entry : *hand_frequencies) {
      if (!equals_ascii_case_insensitive(entry.action_kind, hero_action)) continue;
      citations.push_back(frequency_citation("hand-specific", entry.action_kind, entry.frequency));
      break;
    }
  }
  auto most = std::end(range_frequencies);
  for (auto it = std::begin(range_frequencies); it != std::end(range_frequencies); ++it) {
    if (most == std::end(range_frequencies) || it->frequency >= most->frequency) most = it;
  }
  if (most != std::end(range_frequencies))
    citations.push_back(frequency_citation("range-wide", most->action_kind, most->frequency));
  citations.push_back(ev_loss_citation(ev_loss_mbb));
  return citations;
}

// What one explanation request needs once the decision has been read.
struct PreparedExplanation {
  std::string fingerprint;
  ExplanationLang lang = ExplanationLang::En;
  std::vector<Citation> citations;
  std::string user_prompt;  // the filled template
};

// Up to three attempts. A provider failure ends at once with its text (no
// retry, any earlier reply dropped); a reply that misses citations is retried
// with the filled template, a blank line and a note naming only that reply's
// missing values; after the third such reply, "validation:" and its missing
// labels. The accepted reply otherwise.
Result<ExplanationReply> request_with_citation_check(const PreparedExplanation& prepared,
                                                     ExplanationProvider& provider);

// The explanation record of an accepted reply (narrative unchanged).
SpotExplanation new_spot_explanation(const PreparedExplanation& prepared, ExplanationReply reply,
                                     Timestamp created_at);

}  // namespace veltraxin::explainer
