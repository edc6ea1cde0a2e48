#include "support/app_fixture.h"

#include <gtest/gtest.h>

namespace veltraxin::app {
namespace {

TEST(SolveCommands, SteeringBeforeAnySolveAnswersNotFound) {
  testing::AppFixture fixture;
  struct Case {
    std::string command;
    std::string expected_error;
  };
  std::vector<Case> cases{
      {"pause_solve", "Solve not found or not running"},
      {"resume_solve", "Solve not found or not running"},
  };
  for (const auto& c : cases) {
    Answer answer = fixture.call(c.command, R"({"solveId":"0f6c"})");
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_EQ(answer.error, c.expected_error) << c.command;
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
    EXPECT_TRUE(answer.ok) << body;
    EXPECT_EQ(answer.json, c.expected) << body;
  }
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
  EXPECT_EQ(exported.json, R"("{\"combos\":{\"AhKs\":0.5}}")");

  struct Case {
    std::string text;  // the `json` argument, as a JSON string literal
    std::string expected;
  };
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
  EXPECT_EQ(answer.json, R"({"combos":{"QhQs":0.5}})");
}

}  // namespace
}  // namespace veltraxin::app
