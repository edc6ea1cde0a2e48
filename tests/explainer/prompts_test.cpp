/*
 * Pins the prompt texts and the helpers that fill them. The fixed system prompt and both user
 * templates are checked by size and line shape, along with the number forms and their rounding and
 * the pieces substituted into placeholders. The whole English and Spanish prompts are checked byte
 * for byte, as are the verbatim citation check and the retry note. Every expectation is an exact
 * string, so any change to a template or form shows up as a mismatch.
 */
#include "explainer/prompts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace veltraxin::explainer {
namespace {

// Splits on newlines and keeps empty pieces, so "a\n\nb" gives "a", "" and "b", and a trailing
// newline adds a final empty line. When find returns npos, substr clamps the length and takes the
// rest of the text.
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    std::size_t at = text.find('\n', from);
    out.emplace_back(text.substr(from, at - from));
    if (at == std::string_view::npos) return out;
    from = at + 1;
  }
}

// The system prompt has eight lines: the first ends with a space, then a blank line, then the
// "HARD RULES:" heading. Each template has nine lines, with blanks at indices 2, 5 and 7 and the
// metrics placeholder alone at index 4.
TEST(ExplainerPrompts, TheFixedTextsHaveTheirSizesAndLineShapes) {
  EXPECT_EQ(EXPLAINER_SYSTEM_PROMPT.size(), 877u);
  EXPECT_EQ(USER_TEMPLATE_EN.size(), 264u);
  EXPECT_EQ(USER_TEMPLATE_ES.size(), 285u);
  auto system = lines(EXPLAINER_SYSTEM_PROMPT);
  ASSERT_EQ(system.size(), 8u);
  EXPECT_EQ(system[0].back(), ' ');
  EXPECT_EQ(system[1], "");
  EXPECT_EQ(system[2], "HARD RULES:");
  EXPECT_NE(system[3].find("'12.3%' \xE2\x80\x94 never"), std::string::npos);
  EXPECT_EQ(system[7], "5. Respond strictly in the requested language.");
  for (std::string_view t : {USER_TEMPLATE_EN, USER_TEMPLATE_ES}) {
    auto template_lines = lines(t);
    ASSERT_EQ(template_lines.size(), 9u);
    EXPECT_EQ(template_lines[2], "");
    EXPECT_EQ(template_lines[4], "{METRICS_BLOCK}");
    EXPECT_EQ(template_lines[5], "");
    EXPECT_EQ(template_lines[7], "");
  }
  EXPECT_EQ(user_template(ExplanationLang::En), USER_TEMPLATE_EN);
  EXPECT_EQ(user_template(ExplanationLang::Es), USER_TEMPLATE_ES);
}

TEST(ExplainerPrompts, NumberFormsRoundTheExactValueTiesToEven) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Stack and money forms round the same way as percentages. -1234567.25 is a tie and goes to .2,
  // 98.5 becomes 98, and 99.5 becomes 100. The amount keeps two decimals behind a leading space,
  // so 0.125 gives " 0.12". Non-finite values print as NaN, inf and -inf.
  const std::vector<Case> cases{
      {percentage_form(0.1234 * 100), "12.3%"},
      {percentage_form(100.0), "100.0%"},
      {percentage_form(0.25), "0.2%"},   // an exact tie goes to the even digit
      {percentage_form(0.35), "0.3%"},   // 0.35 is just below its tie as a double
      {percentage_form(0.45), "0.5%"},   // and 0.45 just above
      {mbb_form(-42.04), "-42.0 mBB/100"},
      {mbb_form(-0.04), "-0.0 mBB/100"},
      {mbb_form(-1234567.25), "-1234567.2 mBB/100"},
      {stack_form(100.0), "100"},
      {stack_form(99.5), "100"},
      {stack_form(98.5), "98"},
      {amount_form(6.5), " 6.50"},
      {amount_form(0.125), " 0.12"},
      {fixed_decimals(nan, 1), "NaN"},
      {fixed_decimals(inf, 1), "inf"},
      {fixed_decimals(-inf, 0), "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

// A loss of -1.0 or less in size still counts as within noise, while -1.01 already reports a loss.
// Missing positions print as "?". An empty metrics block is an empty string, and entries are
// joined by newlines with no trailing newline.
TEST(ExplainerPrompts, PlaceholderPiecesFollowTheirRules) {
  EXPECT_EQ(board_debug_text({}), "[]");
  EXPECT_EQ(board_debug_text({{14, 3}, {7, 2}, {2, 0}}),
            "[Card { rank: Ace, suit: Spades }, Card { rank: Seven, suit: Hearts }, "
            "Card { rank: Two, suit: Clubs }]");
  EXPECT_EQ(card_debug_text({10, 1}), "Card { rank: Ten, suit: Diamonds }");
  EXPECT_EQ(positions_text(std::nullopt, std::nullopt), "? vs ?");
  EXPECT_EQ(positions_text("BTN", std::nullopt), "BTN vs ?");
  EXPECT_EQ(hero_action_text("raise", 6.5), "raise 6.50");
  EXPECT_EQ(hero_action_text("fold", std::nullopt), "fold");
  EXPECT_EQ(hero_verdict(0.0), "matched the solver line within noise");
  EXPECT_EQ(hero_verdict(-1.0), "matched the solver line within noise");
  EXPECT_EQ(hero_verdict(-1.01), "lost -1.0 mBB/100");
  EXPECT_EQ(hero_verdict(-42.04), "lost -42.0 mBB/100");
  EXPECT_EQ(frequency_citation("hand-specific", "raise", 0.1234),
            (Citation{"hand-specific raise frequency", "12.3%"}));
  EXPECT_EQ(ev_loss_citation(-25.44), (Citation{"EV loss vs best", "-25.4 mBB/100"}));
  EXPECT_EQ(join_metrics_block({}), "");
  EXPECT_EQ(join_metrics_block({{"a", "1%"}, {"b", "2%"}}), "- a: 1%\n- b: 2%");
}

// Each pair replaces every "{KEY}" occurrence before the next pair runs, so text inserted by A is
// then filled by B. Placeholders without a pair are left alone, and "{AA}" is not touched by key
// A. In "{{A}}", only the inner placeholder is replaced.
TEST(ExplainerPrompts, FillingReplacesEveryOccurrenceOnePairAfterAnother) {
  EXPECT_EQ(fill_prompt_placeholders("{A}{A} {B} {C}", {{"A", "x{B}"}, {"B", "y"}}),
            "xyxy y {C}");
  EXPECT_EQ(fill_prompt_placeholders("{AA}{A}", {{"A", "1"}}), "{AA}1");
  EXPECT_EQ(fill_prompt_placeholders("{{A}}", {{"A", "A"}}), "{A}");
}

const std::vector<Citation> kCitations{{"hand-specific call frequency", "12.3%"},
                                       {"range-wide fold frequency", "55.0%"},
                                       {"EV loss vs best", "-42.0 mBB/100"}};

// A stack of 98.5 prints as "98 BB" because of ties-to-even rounding.
PromptFacts sample_facts() {
  PromptFacts facts;
  facts.board = {{14, 3}, {7, 2}, {2, 0}};
  facts.hero_position = "BTN";
  facts.villain_position = "BB";
  facts.stack_bb = 98.5;
  facts.hero_action = "call";
  facts.hero_amount = 6.5;
  facts.ev_loss_mbb = -42.04;
  return facts;
}

// The action keeps its lower case as given, and -42.04 is past the noise threshold, so the summary
// reports a loss.
TEST(ExplainerPrompts, TheEnglishPromptReadsByteForByte) {
  EXPECT_EQ(build_user_prompt(ExplanationLang::En, sample_facts(), kCitations),
            "Spot: [Card { rank: Ace, suit: Spades }, Card { rank: Seven, suit: Hearts }, Card { "
            "rank: Two, suit: Clubs }] board, BTN vs BB, 98 BB effective.\n"
            "Hero action: call 6.50.\n"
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
}

// Only the template text changes language; the labels, the action word and the verdict stay in
// English. The missing positions show as "? vs ?", the missing amount drops the number from the
// action, and -0.5 falls within noise.
TEST(ExplainerPrompts, TheSpanishPromptKeepsTheEnglishLabelsAndVerdict) {
  PromptFacts facts = sample_facts();
  facts.hero_position.reset();
  facts.villain_position.reset();
  facts.hero_amount.reset();
  facts.ev_loss_mbb = -0.5;
  EXPECT_EQ(build_user_prompt(ExplanationLang::Es, facts, {kCitations[2]}),
            "Spot: board [Card { rank: Ace, suit: Spades }, Card { rank: Seven, suit: Hearts }, "
            "Card { rank: Two, suit: Clubs }], ? vs ?, 98 BB efectivos.\n"
            "Acción del hero: call.\n"
            "\n"
            "Datos del solver (cita estos valores exactamente):\n"
            "- EV loss vs best: -42.0 mBB/100\n"
            "\n"
            "Resumen: el hero matched the solver line within noise.\n"
            "\n"
            "Escribe la explicación en español. Máximo 4 frases. Cita cada valor de arriba "
            "verbatim.");
}

// The check is a plain substring search. "12,3%", "55.0 %" and "-42.0mBB/100" all miss, yet
// "112.3%" counts as citing "12.3%", and "12.0%" counts as citing "2.0%". Missing citations are
// listed in citation order.
TEST(ExplainerPrompts, ACitationIsQuotedOnlyByTheSameBytes) {
  struct Case {
    std::string narrative;
    std::vector<std::string> missing_labels;
  };
  const std::vector<Case> cases{
      {"Calling 12.3% with 55.0% folds lost -42.0 mBB/100.", {}},
      {"12,3% and 55.0% cost -42.0 mBB/100", {"hand-specific call frequency"}},
      {"112.3%, 55.0 %, -42.0mBB/100",
       {"range-wide fold frequency", "EV loss vs best"}},
      {"", {"hand-specific call frequency", "range-wide fold frequency", "EV loss vs best"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> labels;
    for (const Citation& m : missing_citations(kCitations, c.narrative))
      labels.push_back(m.metric_label);
    EXPECT_EQ(labels, c.missing_labels) << c.narrative;
  }
  EXPECT_TRUE(missing_citations({{"x", "2.0%"}}, "it was 12.0%").empty());
}

// The note lists each missing citation as label and value, indented by two spaces, with no
// trailing newline.
TEST(ExplainerPrompts, ARetryPromptIsTheTemplateABlankLineAndTheNote) {
  const std::vector<Citation> missing{kCitations[0], kCitations[2]};
  const std::string note =
      "IMPORTANT: your previous response did not cite the following values verbatim. Regenerate "
      "the explanation citing them exactly:\n"
      "  - hand-specific call frequency: 12.3%\n"
      "  - EV loss vs best: -42.0 mBB/100";
  EXPECT_EQ(build_citation_retry_note(missing), note);
  EXPECT_EQ(retry_user_prompt("FILLED", missing), "FILLED\n\n" + note);
}

// Only ASCII letters fold, so "É" and "é" differ, and the lengths must match exactly.
TEST(ExplainerPrompts, ActionWordsCompareWithAsciiCaseFoldedOnly) {
  EXPECT_TRUE(equals_ascii_case_insensitive("Raise", "raise"));
  EXPECT_TRUE(equals_ascii_case_insensitive("ALLIN", "allin"));
  EXPECT_FALSE(equals_ascii_case_insensitive("raise", "raises"));
  EXPECT_FALSE(equals_ascii_case_insensitive("É", "é"));
}

}  // namespace
}  // namespace veltraxin::explainer
