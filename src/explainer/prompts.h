#pragma once
// The texts sent to the explanation service and the rules that turn solver
// numbers into text: the system prompt, the English and Spanish user
// templates, the number forms, the placeholder filling, the check that a reply
// quotes every cited value verbatim, and the note sent with a retry.
//
// Every number the model must quote is formatted exactly once, here, and the
// same text is both shown to the model and searched for in its reply: a value
// formatted twice could differ by a rounding and fail a correct reply.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/card.h"
#include "explainer/spot_explanation.h"

namespace veltraxin::explainer {

// 877 bytes: eight lines, no final line feed.
extern const std::string_view EXPLAINER_SYSTEM_PROMPT;
// 264 and 285 bytes: nine lines each, no final line feed.
extern const std::string_view USER_TEMPLATE_EN;
extern const std::string_view USER_TEMPLATE_ES;

std::string_view user_template(ExplanationLang lang);

// Fixed decimals of the double's exact value, an exact tie to the even digit; a
// negative value keeps its sign when it rounds to zero (-0.0); not finite gives
// NaN, inf or -inf.
std::string fixed_decimals(double value, int digits);
std::string percentage_form(double percent);  // 12.3%
std::string mbb_form(double mbb);             // -42.0 mBB/100
std::string stack_form(double stack_bb);      // 98
std::string amount_form(double amount);       // " 6.50"

// "Card { rank: Ace, suit: Spades }"; a list as "[" … ", " … "]".
std::string card_debug_text(const domain::Card& card);
std::string board_debug_text(const std::vector<domain::Card>& cards);

// "{hero} vs {villain}", "?" for an absent position.
std::string positions_text(const std::optional<std::string>& hero,
                           const std::optional<std::string>& villain);
// The action word, then the amount form when there is an amount.
std::string hero_action_text(std::string_view action, std::optional<double> amount);
// "matched the solver line within noise" down to -1.0, else "lost " + mBB form.
std::string hero_verdict(double ev_loss_mbb);

// The three kinds of citation.
Citation frequency_citation(std::string_view scope, std::string_view action_kind,
                            double frequency);  // scope: "hand-specific" or "range-wide"
Citation ev_loss_citation(double ev_loss_mbb);

// One "- {label}: {value}" line per citation, joined by line feeds.
std::string join_metrics_block(const std::vector<Citation>& citations);

// Replaces every "{NAME}" of each pair in turn, left to right without overlap;
// each pair works on the text the previous one left.
std::string fill_prompt_placeholders(std::string_view text,
                                     const std::vector<std::pair<std::string, std::string>>& pairs);

// What the user template is filled from.
struct PromptFacts {
  std::vector<domain::Card> board;
  std::optional<std::string> hero_position;
  std::optional<std::string> villain_position;
  double stack_bb = 0;
  std::string hero_action;
  std::optional<double> hero_amount;
  double ev_loss_mbb = 0;
};

// The template of `lang` with its six placeholders filled, in order: BOARD,
// POSITIONS, STACK_BB, HERO_ACTION, METRICS_BLOCK, HERO_VERDICT.
std::string build_user_prompt(ExplanationLang lang, const PromptFacts& facts,
                              const std::vector<Citation>& citations);

// The citations whose value does not occur byte for byte in the narrative, in
// citation order.
std::vector<Citation> missing_citations(const std::vector<Citation>& citations,
                                        std::string_view narrative);

std::string build_citation_retry_note(const std::vector<Citation>& missing);

// The prompt of the attempt after a reply that missed `missing`: the filled
// template, a blank line and the note (notes of earlier attempts are not kept).
std::string retry_user_prompt(std::string_view filled_template,
                              const std::vector<Citation>& missing);

// ASCII letters fold to lower case; every other byte must match.
bool equals_ascii_case_insensitive(std::string_view a, std::string_view b);

}  // namespace veltraxin::explainer
