/*
 * Turns solver numbers and table facts into the texts sent to the explanation service, and checks
 * replies against them. Each number is formatted once by fixed_decimals or a form built on it and
 * stored in a Citation. That same text is listed in the metrics block by build_user_prompt and
 * searched for in the reply by missing_citations. A retry appends build_citation_retry_note to the
 * already filled template. The templates carry brace placeholders that fill_prompt_placeholders
 * replaces pair by pair.
 */
#include "explainer/prompts.h"

#include <cmath>
#include <cstdio>

#include <fmt/format.h>

namespace veltraxin::explainer {

// Its demand that every cited value appear verbatim is the rule that missing_citations later
// checks byte for byte.
const std::string_view EXPLAINER_SYSTEM_PROMPT =
    "You are Veltraxin's spot explainer. Given a single poker decision the user faced and the GTO "
    "solver's analysis of it, produce a short retrospective explanation (4 sentences maximum) of "
    "why the solver disagrees with the hero's action. \n"
    "\n"
    "HARD RULES:\n"
    "1. CITE THE EXACT NUMBERS PROVIDED. If the data says '12.3%', write '12.3%' — never 'about "
    "12%' or 'roughly 1 in 8'. Every value you cite must appear in the data block verbatim.\n"
    "2. PAST-TENSE RETROSPECTIVE ONLY. Never coach the user as if the hand is still live. Use "
    "phrasing like 'a better line was', 'the solver preferred', 'GTO mixes', not 'you should'.\n"
    "3. USE ONLY THE PROVIDED DATA. Do not invent ranges, equities, or board textures the data "
    "block does not state. If you don't know, omit.\n"
    "4. Stay neutral and factual. No coaching tone, no exclamation marks, no encouragement.\n"
    "5. Respond strictly in the requested language.";

// The brace names here must match the names build_user_prompt fills; a name with no pair is left
// in the text as written.
const std::string_view USER_TEMPLATE_EN =
    "Spot: {BOARD} board, {POSITIONS}, {STACK_BB} BB effective.\n"
    "Hero action: {HERO_ACTION}.\n"
    "\n"
    "Solver data (cite these values exactly):\n"
    "{METRICS_BLOCK}\n"
    "\n"
    "Summary: hero {HERO_VERDICT}.\n"
    "\n"
    "Write the explanation in English. 4 sentences maximum. Cite every value above verbatim.";

// Same six placeholders as the English template, so one filling routine serves both languages.
const std::string_view USER_TEMPLATE_ES =
    "Spot: board {BOARD}, {POSITIONS}, {STACK_BB} BB efectivos.\n"
    "Acción del hero: {HERO_ACTION}.\n"
    "\n"
    "Datos del solver (cita estos valores exactamente):\n"
    "{METRICS_BLOCK}\n"
    "\n"
    "Resumen: el hero {HERO_VERDICT}.\n"
    "\n"
    "Escribe la explicación en español. Máximo 4 frases. Cita cada valor de arriba verbatim.";

namespace {

// Indexed by rank minus 2, so rank 2 maps to index 0 and rank 14 to "Ace" at index 12;
// card_debug_text keeps the index in range.
constexpr std::string_view kRankNames[] = {"Two",   "Three", "Four", "Five", "Six",
                                           "Seven", "Eight", "Nine", "Ten",  "Jack",
                                           "Queen", "King",  "Ace"};
// Indexed directly by suit 0 to 3.
constexpr std::string_view kSuitNames[] = {"Clubs", "Diamonds", "Hearts", "Spades"};

// The bound belongs to the matched side: a loss of exactly 1 mBB/100 is noise.
constexpr double kNoiseBoundMbb = -1.0;

}  // namespace

// Any language other than Es gets the English template.
std::string_view user_template(ExplanationLang lang) {
  return lang == ExplanationLang::Es ? USER_TEMPLATE_ES : USER_TEMPLATE_EN;
}

std::string fixed_decimals(double value, int digits) {
  // Non-finite values are handled before printf so they get fixed spellings.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // printf rounds the double's exact binary value, an exact tie to even, and
  // keeps the sign of a negative value that rounds to zero.
  char text[400];
  // 400 bytes holds any finite double at the 0 to 2 digits used here, at most 309 integer digits
  // plus sign, point and decimals. For example, 12.25 with one digit is an exact tie and gives
  // "12.2". 0.05 is stored slightly above 0.05 and gives "0.1". -0.04 gives "-0.0".
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

// Takes a value already in percent: frequency_citation scales 0.123 to 12.3, which prints as
// "12.3%".
std::string percentage_form(double percent) {
  return fixed_decimals(percent, 1) + "%";
}

std::string mbb_form(double mbb) {
  return fixed_decimals(mbb, 1) + " mBB/100";
}

// No decimals, so 97.5 is an exact tie and rounds to even, giving "98".
std::string stack_form(double stack_bb) {
  return fixed_decimals(stack_bb, 0);
}

std::string amount_form(double amount) {
  // The leading space lets hero_action_text append straight after the verb, so "bet" becomes "bet
  // 6.50".
  return " " + fixed_decimals(amount, 2);
}

std::string card_debug_text(const domain::Card& card) {
  // A rank outside 2 to 14 or a suit of 4 or more prints "?" instead of indexing past the tables.
  std::string_view rank = card.rank >= 2 && card.rank <= 14 ? kRankNames[card.rank - 2] : "?";
  std::string_view suit = card.suit < 4 ? kSuitNames[card.suit] : "?";
  // The doubled braces are fmt's escape for literal braces.
  return fmt::format("Card {{ rank: {}, suit: {} }}", rank, suit);
}

std::string board_debug_text(const std::vector<domain::Card>& cards) {
  std::string out = "[";
  // An empty board gives "[]".
  for (std::size_t i = 0; i < cards.size(); ++i) {
    if (i > 0) out += ", ";
    out += card_debug_text(cards[i]);
  }
  out += ']';
  return out;
}

std::string positions_text(const std::optional<std::string>& hero,
                           const std::optional<std::string>& villain) {
  return fmt::format("{} vs {}", hero.value_or("?"), villain.value_or("?"));
}

std::string hero_action_text(std::string_view action, std::optional<double> amount) {
  std::string out(action);
  if (amount) out += amount_form(*amount);
  return out;
}

std::string hero_verdict(double ev_loss_mbb) {
  // The bound is inclusive, so -1.0 counts as matched. -1.05 is stored just below -1.05 and reads
  // "lost -1.1 mBB/100", keeping its sign. The number goes through mbb_form, like the EV loss
  // citation, so the summary repeats the cited text exactly.
  if (ev_loss_mbb >= kNoiseBoundMbb) return "matched the solver line within noise";
  return "lost " + mbb_form(ev_loss_mbb);
}

Citation frequency_citation(std::string_view scope, std::string_view action_kind,
                            double frequency) {
  // The label joins the scope and the action, as in "range-wide bet frequency". The value scales a
  // fraction to percent, so 0.123 becomes "12.3%".
  return Citation{fmt::format("{} {} frequency", scope, action_kind),
                  percentage_form(frequency * 100.0)};
}

Citation ev_loss_citation(double ev_loss_mbb) {
  return Citation{"EV loss vs best", mbb_form(ev_loss_mbb)};
}

std::string join_metrics_block(const std::vector<Citation>& citations) {
  std::string out;
  // Lines are separated by line feeds with none at the end; no citations give an empty block.
  for (std::size_t i = 0; i < citations.size(); ++i) {
    if (i > 0) out += '\n';
    out += fmt::format("- {}: {}", citations[i].metric_label, citations[i].value_verbatim);
  }
  return out;
}

std::string fill_prompt_placeholders(
    std::string_view text, const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string current(text);
  // Pairs apply in order, so a later pair also replaces its token inside values inserted by
  // earlier pairs.
  for (const auto& [name, value] : pairs) {
    const std::string token = "{" + name + "}";
    std::string next;
    std::size_t from = 0;
    // Searching `current` rather than `next` means an inserted value is never rescanned for the
    // same name. Restarting at `from` lets back-to-back tokens such as "{A}{A}" both be replaced.
    for (std::size_t at = current.find(token); at != std::string::npos;
         at = current.find(token, from)) {
      next.append(current, from, at - from);
      next += value;
      from = at + token.size();
    }
    // Copies the tail after the last match, or the whole text when the token never occurs.
    next.append(current, from);
    current = std::move(next);
  }
  return current;
}

std::string build_user_prompt(ExplanationLang lang, const PromptFacts& facts,
                              const std::vector<Citation>& citations) {
  // The metrics block uses the same citations the reply will be checked against, so listed and
  // searched texts cannot differ.
  return fill_prompt_placeholders(
      user_template(lang),
      {{"BOARD", board_debug_text(facts.board)},
       {"POSITIONS", positions_text(facts.hero_position, facts.villain_position)},
       {"STACK_BB", stack_form(facts.stack_bb)},
       {"HERO_ACTION", hero_action_text(facts.hero_action, facts.hero_amount)},
       {"METRICS_BLOCK", join_metrics_block(citations)},
       {"HERO_VERDICT", hero_verdict(facts.ev_loss_mbb)}});
}

std::vector<Citation> missing_citations(const std::vector<Citation>& citations,
                                        std::string_view narrative) {
  std::vector<Citation> missing;
  for (const Citation& citation : citations) {
    // A plain byte search with no number parsing: a reply writing "12.30%" does not contain
    // "12.3%" and misses it. An empty narrative misses every citation.
    if (narrative.find(citation.value_verbatim) == std::string_view::npos)
      missing.push_back(citation);
  }
  return missing;
}

std::string build_citation_retry_note(const std::vector<Citation>& missing) {
  std::string out =
      "IMPORTANT: your previous response did not cite the following values verbatim. Regenerate "
      "the explanation citing them exactly:";
  for (const Citation& citation : missing) {
    // Each missing value is listed on its own indented line, in the order given; with none, only
    // the header remains.
    out += fmt::format("\n  - {}: {}", citation.metric_label, citation.value_verbatim);
  }
  return out;
}

std::string retry_user_prompt(std::string_view filled_template,
                              const std::vector<Citation>& missing) {
  return std::string(filled_template) + "\n\n" + build_citation_retry_note(missing);
}

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  // A length mismatch is rejected before any byte is compared.
  if (a.size() != b.size()) return false;
  // Only A to Z fold, so "Bet" equals "bet" while bytes outside ASCII must match exactly.
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

}  // namespace veltraxin::explainer
