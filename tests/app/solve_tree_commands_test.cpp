/*
 * Runs commands through AppFixture, whose call answers ok plus json text or an error text. The
 * tests cover steering a solve that was never started, range edits, import and export as JSON
 * text, tree building and editing, spot validation and SPR, and starting a solve that runs on the
 * app's worker threads and reports events to the fixture's sink. Argument errors share the form
 * "invalid args `key` for command `name`: detail"; some cases check the whole text and others only
 * that prefix.
 */
#include "support/app_fixture.h"
#include "support/solve_fixture.h"

#include "json/text_reader.h"
#include "json/writer.h"

#include <gtest/gtest.h>

namespace veltraxin::app {
namespace {

// No solve was started, so the id names nothing; the three steering commands add "or not running"
// to their error, get_solve_status does not.
TEST(SolveCommands, SteeringBeforeAnySolveAnswersNotFound) {
  testing::AppFixture fixture;
  struct Case {
    std::string command;
    std::string expected_error;
  };
  std::vector<Case> cases{
      {"pause_solve", "Solve not found or not running"},
      {"resume_solve", "Solve not found or not running"},
      {"cancel_solve", "Solve not found or not running"},
      {"get_solve_status", "Solve not found"},
  };
  for (const auto& c : cases) {
    Answer answer = fixture.call(c.command, R"({"solveId":"0f6c"})");
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_EQ(answer.error, c.expected_error) << c.command;
    // A body without solveId fails while the arguments are decoded, and the detail names the
    // command a second time.
    EXPECT_EQ(fixture.call(c.command, "{}").error, "invalid args `solveId` for command `" +
                                                       c.command + "`: command " + c.command +
                                                       " missing required key solveId");
  }
}

}  // namespace
}  // namespace veltraxin::app

namespace veltraxin::app {
namespace {

TEST(RangeCommands, UpdateComboWeightSetsCapsOrRemovesOneCombo) {
  testing::AppFixture fixture;
  const std::string start = R"({"combos":{"QhQs":1.0}})";
  struct Case {
    std::string key;
    std::string weight;
    std::string expected;
  };
  // Keys are stored in one card order, so AsKh and KhAs both land on KhAs. A weight of 2 is capped
  // to 1.0, a weight of zero or below removes the combo, and a key of the wrong length or with a
  // bad card leaves the range as it was.
  std::vector<Case> cases{
      {"AsKh", "0.5", R"({"combos":{"KhAs":0.5,"QhQs":1.0}})"},
      {"KhAs", "0.5", R"({"combos":{"KhAs":0.5,"QhQs":1.0}})"},  // either card order
      {"AsKh", "2", R"({"combos":{"KhAs":1.0,"QhQs":1.0}})"},
      {"QhQs", "0", R"({"combos":{}})"},
      {"QsQh", "-0.3", R"({"combos":{}})"},
      {"AsK", "0.5", start},    // three characters: no combo, nothing changes
      {"AsKhx", "0.5", start},  // five characters
      {"AsKx", "0.5", start},   // second card is no card
  };
  for (const auto& c : cases) {
    std::string body =
        R"({"range":)" + start + R"(,"comboKey":")" + c.key + R"(","weight":)" + c.weight + "}";
    Answer answer = fixture.call("update_combo_weight", body);
    // Even a malformed key answers ok; the call only changes nothing.
    EXPECT_TRUE(answer.ok) << body;
    EXPECT_EQ(answer.json, c.expected) << body;
  }
  // A weight sent as a JSON string is refused while decoding, even though its text is a number.
  EXPECT_EQ(fixture
                .call("update_combo_weight",
                      R"({"range":{"combos":{}},"comboKey":"AsKh","weight":"0.5"})")
                .error,
            "invalid args `weight` for command `update_combo_weight`: invalid type: string "
            "\"0.5\", expected f64");
}

TEST(RangeCommands, RangesTravelAsJsonTextAndUnreadableTextImportsAsNull) {
  testing::AppFixture fixture;
  Answer exported = fixture.call("export_range_json", R"({"range":{"combos":{"AhKs":0.5}}})");
  // The export answer is a JSON string whose content is the range text, so the quotes inside it
  // are escaped.
  EXPECT_EQ(exported.json, R"("{\"combos\":{\"AhKs\":0.5}}")");

  struct Case {
    std::string text;  // the `json` argument, as a JSON string literal
    std::string expected;
  };
  // Text that does not parse into a range answers null rather than an error: truncated JSON, an
  // array, or a valid object followed by other text.
  std::vector<Case> cases{
      {R"("{\"combos\":{\"AhKs\":0.5}}")", R"({"combos":{"AhKs":0.5}})"},
      {R"("{\"combos\":")", "null"},              // not JSON
      {R"("[1,2]")", "null"},                     // another shape
      {R"("{\"combos\":{}} trailing")", "null"},  // trailing content
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fixture.call("import_range_json", R"({"json":)" + c.text + "}").json, c.expected)
        << c.text;
  }
  // Unlike unreadable text, a json argument that is absent or null is an argument error.
  for (std::string body : {"{}", R"({"json":null})"}) {
    Answer refused = fixture.call("import_range_json", body);
    EXPECT_FALSE(refused.ok) << body;
    EXPECT_EQ(refused.error.rfind("invalid args `json` for command `import_range_json`: ", 0), 0u)
        << refused.error;
  }
}

TEST(RangeCommands, RemoveBlockedCombosDropsCombosHoldingABoardCard) {
  testing::AppFixture fixture;
  Answer answer = fixture.call(
      "remove_blocked_combos",
      R"({"range":{"combos":{"KhAs":1.0,"QhQs":0.5,"bogus":1.0}},"boardCards":["As","xx"]})");
  // KhAs holds the board's As and is dropped. The key "bogus" is also gone from the answer, and
  // the unreadable card "xx" blocks nothing, so only QhQs stays.
  EXPECT_EQ(answer.json, R"({"combos":{"QhQs":0.5}})");
}

}  // namespace
}  // namespace veltraxin::app

namespace veltraxin::app {
namespace {

// A flop spot, pot 100, stacks 1000, out of position to act.
const std::string kSpot =
    R"({"game":"NLHE","position1":"OOP","position2":"IP","stack_effective":1000,)"
    R"("pot_initial":100,"small_blind":5,"big_blind":10,"ante":0,"dead_money":0,)"
    R"("board":{"cards":[{"rank":14,"suit":3},{"rank":13,"suit":1},{"rank":7,"suit":2}],)"
    R"("street":"Flop"},"prior_action_summary":"","first_to_act":"OOP"})";
// One bet size of half the pot, no all-in, and at most one raise, so the tree stays small.
const std::string kRule = R"({"pot_fractions":[0.5],"allow_all_in":false,"max_raises":1})";
// One range for each of the two players; the estimate command needs exactly two.
const std::string kRanges = R"([{"combos":{"KhAs":1.0}},{"combos":{"QhQs":1.0}}])";

// built_tree asks build_tree for a tree and passes on only the "tree" member of the answer, as
// text, so the edit commands get a real tree without building it by hand.
class TreeCommands : public ::testing::Test {
 protected:
  // The tree built from the spot with the one-size rule, as JSON text.
  std::string built_tree() {
    Answer built = fixture.call(
        "build_tree", R"({"spotConfig":)" + kSpot + R"(,"betSizeRules":[)" + kRule + "]}");
    EXPECT_TRUE(built.ok) << built.error;
    auto value = json::parse(built.json);
    return json::to_text(*value->find("tree"));
  }

  testing::AppFixture fixture;
};

// build_tree takes betSizeRules as a list, where an empty list is allowed, while
// estimate_tree_complexity_cmd takes betRules as a single rule; each refuses the shape the other
// takes.
TEST_F(TreeCommands, ListAndSingleRuleArgumentsAreNotInterchangeable) {
  EXPECT_TRUE(
      fixture.call("build_tree", R"({"spotConfig":)" + kSpot + R"(,"betSizeRules":[]})").ok);
  EXPECT_EQ(
      fixture.call("build_tree", R"({"spotConfig":)" + kSpot + R"(,"betSizeRules":)" + kRule + "}")
          .error,
      "invalid args `betSizeRules` for command `build_tree`: invalid type: map, expected a "
      "sequence");
  std::string estimate = R"({"spot":)" + kSpot + R"(,"betRules":)";
  EXPECT_TRUE(
      fixture
          .call("estimate_tree_complexity_cmd", estimate + kRule + R"(,"ranges":)" + kRanges + "}")
          .ok);
  Answer listed = fixture.call("estimate_tree_complexity_cmd",
                               estimate + "[" + kRule + R"(],"ranges":)" + kRanges + "}");
  EXPECT_EQ(
      listed.error.rfind("invalid args `betRules` for command `estimate_tree_complexity_cmd`: ", 0),
      0u)
      << listed.error;
  // The ranges argument is checked for length as well as type: one entry is refused.
  Answer one_range = fixture.call("estimate_tree_complexity_cmd",
                                  estimate + kRule + R"(,"ranges":[{"combos":{}}]})");
  EXPECT_EQ(one_range.error,
            "invalid args `ranges` for command `estimate_tree_complexity_cmd`: invalid length 1, "
            "expected an array of length 2");
}

// The answers are compared after parsing, so the order of keys and the spacing do not matter, only
// the content.
TEST_F(TreeCommands, EditsAnswerTheWholeTreeAndLeaveItUnchangedWhenNothingMatches) {
  std::string tree = built_tree();
  std::string child =
      R"({"id":"root:X","active_player":"IP","pot":100,"stacks":[1000,1000],"actions":[],)"
      R"("children":{},"is_terminal":true,"terminal_kind":"Showdown","depth":1,"history":[]})";
  std::string action = R"({"kind":"Check","amount":null,"pot_fraction":null})";

  Answer missing_child = fixture.call(
      "add_action", R"({"tree":)" + tree + R"(,"parentId":"root","action":)" + action + "}");
  // childNode is required even though the parent lookup would fail anyway; the arguments are
  // decoded before any node is searched.
  EXPECT_EQ(missing_child.error,
            "invalid args `childNode` for command `add_action`: command add_action missing "
            "required key childNode");

  Answer unknown_parent =
      fixture.call("add_action", R"({"tree":)" + tree + R"(,"parentId":"nowhere","action":)" +
                                     action + R"(,"childNode":)" + child + "}");
  // An unknown parent is no error; the command answers the tree it was given, unchanged.
  ASSERT_TRUE(unknown_parent.ok) << unknown_parent.json;
  EXPECT_EQ(*json::parse(unknown_parent.json), *json::parse(tree));

  auto actions_at_root =
      json::parse(tree)->find("nodes")->find("root")->find("actions")->as_array().size();
  // An index equal to the root's action count is one past the last action, and the tree comes back
  // unchanged and ok.
  Answer past_the_end =
      fixture.call("remove_action", R"({"tree":)" + tree + R"(,"parentId":"root","actionIdx":)" +
                                        std::to_string(actions_at_root) + "}");
  ASSERT_TRUE(past_the_end.ok) << past_the_end.error;
  EXPECT_EQ(*json::parse(past_the_end.json), *json::parse(tree));

  Answer removed =
      fixture.call("remove_action", R"({"tree":)" + tree + R"(,"parentId":"root","actionIdx":0})");
  ASSERT_TRUE(removed.ok) << removed.error;
  EXPECT_EQ(
      json::parse(removed.json)->find("nodes")->find("root")->find("actions")->as_array().size(),
      actions_at_root - 1);

  // actionIdx is decoded as an unsigned 64-bit number, so -1 fails while decoding and never
  // reaches the tree.
  EXPECT_EQ(
      fixture.call("remove_action", R"({"tree":)" + tree + R"(,"parentId":"root","actionIdx":-1})")
          .error,
      "invalid args `actionIdx` for command `remove_action`: invalid value: integer `-1`, "
      "expected u64");
}

TEST_F(TreeCommands, ExportedTreeIsAJsonStringHoldingTheTreeText) {
  std::string tree = built_tree();
  Answer exported = fixture.call("export_tree_json", R"({"tree":)" + tree + "}");
  ASSERT_TRUE(exported.ok) << exported.error;
  // The answer is a JSON string, so the test parses it once to get the text and a second time to
  // get the tree.
  auto text = json::parse(exported.json);
  ASSERT_TRUE(text->is_string());
  EXPECT_EQ(*json::parse(text->as_string()), *json::parse(tree));
}

TEST_F(TreeCommands, ValidateSpotReportsInItsValueAndSprUsesThePotAsSent) {
  // spr 10.0 is stack_effective 1000 divided by pot_initial 100 from kSpot.
  EXPECT_EQ(fixture.call("validate_spot", R"({"config":)" + kSpot + "}").json,
            R"({"valid":true,"errors":[],"spr":10.0})");
  // The largest 64-bit unsigned stack over a pot of 1 answers the nearest double in exponent form
  // rather than an argument or overflow error.
  EXPECT_EQ(fixture.call("compute_spr", R"({"stackEffective":18446744073709551615,"pot":1})").json,
            "1.8446744073709552e+19");
}

}  // namespace
}  // namespace veltraxin::app

namespace veltraxin::app {
namespace {

TEST(SolveCommands, StartSolveTakesOptionalStudyFieldsAbsentOrNullAndIsThenSteerable) {
  std::string config = json::to_text(json::to_value(testing::tiny_river_config(50)));
  // The first pass leaves the study fields out and the second sends them as null; both must start.
  // Each pass has its own fixture, so the events of one run never reach the other's sink.
  for (std::string extra : {"", R"(,"studyId":null,"studyName":null,"icmContext":null)"}) {
    testing::AppFixture fixture;
    Answer started = fixture.call("start_solve", R"({"config":)" + config + extra + "}");
    ASSERT_TRUE(started.ok) << started.error;
    // The solve_id from start_solve is the key the steering commands take as solveId.
    std::string solve_id = json::parse(started.json)->find("solve_id")->as_string();
    // Waiting for the workers before reading the status and the events makes the check on the last
    // event deterministic.
    fixture.app.workers()->wait_idle();  // the worker ends with "solve-complete"
    Answer status = fixture.call("get_solve_status", R"({"solveId":")" + solve_id + R"("})");
    ASSERT_TRUE(status.ok) << status.error;
    EXPECT_EQ(json::parse(status.json)->find("solve_id")->as_string(), solve_id);
    auto events = fixture.sink->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "solve-complete");
  }
}

TEST(SolveCommands, StartSolveRefusesAConfigThatIsNoRecord) {
  testing::AppFixture fixture;
  EXPECT_EQ(fixture.call("start_solve", R"({"config":null})").error,
            "invalid args `config` for command `start_solve`: invalid type: null, expected struct "
            "SolveConfig");
  // A null config fails while the arguments are decoded, before any solve starts, so no event is
  // ever emitted.
  EXPECT_TRUE(fixture.sink->events().empty());
}

}  // namespace
}  // namespace veltraxin::app
