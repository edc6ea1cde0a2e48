// The record-valued arguments of the opponent, watcher and tournament
// commands, decoded as the command wrappers decode them.

#include "villains/villain_matrix.h"
#include "app/command_call.h"
#include "commands/hh_watcher_state.h"
#include "json/text_reader.h"
#include "tournament/mtt_metrics_input.h"

#include <gtest/gtest.h>

namespace veltraxin {
namespace {

// Decodes `key` of the argument object `arguments` as `T`, as `command`'s
// wrapper does: the value, or the full text the page would receive.
template <class T>
Result<T> decode(std::string_view command, std::string_view key, const std::string& arguments) {
  // A JSON syntax error comes back as is, without the "invalid args" prefix that argument errors
  // carry.
  auto value = json::parse(arguments);
  if (!value) return value.error();
  app::SharedState state;
  AppHandle app(nullptr, nullptr);
  // The call is built per decode from a fresh SharedState, so no decode sees state left by
  // another.
  app::CommandCall call(command, /*bytes_payload=*/false, *value, state, app);
  return call.arg<T>(key);
}

// Folding success into the marker "(accepted)" lets a wrongly accepted input show up as a plain
// string mismatch.
std::string failure_of(const auto& result) {
  return result.ok() ? "(accepted)" : result.error().message;
}

// The fields common to the object-form inputs end in a comma so each test appends the rest. Their
// order matches the first seven elements of the ten-element array form.
const std::string kInput =
    R"("hero_stack":5000,"villain_stack":3000,"small_blind":50,"big_blind":100,)"
    R"("antes_total":90,"players_at_table":9,"players_remaining":120,)";

TEST(MttMetricsInputArgument, ReadsObjectAndArrayFormsWithTheReadersTexts) {
  using tournament::MttMetricsInput;
  // avg_stack_outside is absent and reads as nullopt. The extra key "label" does not cause a
  // failure.
  auto without_average = decode<MttMetricsInput>(
      "compute_mtt_metrics", "input",
      R"({"input":{)" + kInput +
          R"("avg_stack_confidence":"inferred","table_stacks":[5000,3000],"label":"x"}})");
  ASSERT_TRUE(without_average.ok()) << without_average.error().message;
  EXPECT_EQ(without_average->avg_stack_outside, std::nullopt);
  EXPECT_EQ(without_average->avg_stack_confidence, tournament::StateConfidence::Inferred);

  // In the array form, null in the eighth slot likewise gives no average.
  auto with_null = decode<MttMetricsInput>(
      "compute_mtt_metrics", "input", R"({"input":[5000,3000,50,100,90,9,120,null,"stale",[]]})");
  ASSERT_TRUE(with_null.ok()) << with_null.error().message;
  EXPECT_EQ(with_null->avg_stack_outside, std::nullopt);

  // Every argument error is prefixed with the key and the command name.
  const std::string wrap = "invalid args `input` for command `compute_mtt_metrics`: ";
  struct Case {
    std::string arguments;
    std::string expected;
  };
  // The cases cover a float where an integer is expected, 2^32 in a u32 field, too few and too
  // many array elements (each with its own message), a missing field reported by name, and a
  // negative value in an unsigned field.
  std::vector<Case> cases{
      {"{}", wrap + "command compute_mtt_metrics missing required key input"},
      {R"({"input":{)" + kInput +
           R"("avg_stack_outside":12.5,"avg_stack_confidence":"stale","table_stacks":[]}})",
       wrap + "invalid type: floating point `12.5`, expected u64"},
      {R"({"input":[5000,3000,50,100,90,4294967296,120,null,"stale",[]]})",
       wrap + "invalid value: integer `4294967296`, expected u32"},
      {R"({"input":[5000,3000,50,100,90,9,120,null,"stale"]})",
       wrap + "invalid length 9, expected struct MttMetricsInput with 10 elements"},
      {R"({"input":[5000,3000,50,100,90,9,120,null,"stale",[],1]})",
       wrap + "invalid length 11, expected fewer elements in array"},
      {R"({"input":{"villain_stack":1}})", wrap + "missing field `hero_stack`"},
      {R"({"input":[-5,3000,50,100,90,9,120,null,"stale",[]]})",
       wrap + "invalid value: integer `-5`, expected u64"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of(decode<MttMetricsInput>("compute_mtt_metrics", "input", c.arguments)),
              c.expected)
        << c.arguments;
  }
}

TEST(HhWatcherSettingsArgument, IsAnObjectOrAPairAndNothingElse) {
  using commands::HhWatcherSettings;
  // The object form and the two-element [enabled, paths] array decode to the same value.
  HhWatcherSettings expected{true, {"/hh/a"}};
  EXPECT_EQ(*decode<HhWatcherSettings>("set_hh_watcher_settings", "settings",
                                       R"({"settings":{"enabled":true,"paths":["/hh/a"]}})"),
            expected);
  EXPECT_EQ(*decode<HhWatcherSettings>("set_hh_watcher_settings", "settings",
                                       R"({"settings":[true,["/hh/a"]]})"),
            expected);
  EXPECT_EQ(failure_of(decode<HhWatcherSettings>("set_hh_watcher_settings", "settings",
                                                 R"({"settings":"on"})")),
            "invalid args `settings` for command `set_hh_watcher_settings`: invalid type: string "
            "\"on\", expected struct HhWatcherSettings");
  // Writing back always produces the object form, whichever form was read.
  EXPECT_EQ(json::to_text(expected), R"({"enabled":true,"paths":["/hh/a"]})");
}

TEST(VillainMatrixArgument, ReadsCellsRowsAndTheStrictScenarioNames) {
  using villains::VillainMatrix;
  const std::string wrap = "invalid args `matrix` for command `detect_bucket_leaks`: ";
  auto read = [](const std::string& matrix) {
    return decode<VillainMatrix>("detect_bucket_leaks", "matrix", R"({"matrix":)" + matrix + "}");
  };
  // A row may mix object cells and [label, count] pairs. An absent position reads as null, and the
  // extra "label" key is dropped.
  auto matrix = read(
      R"({"scenario":"ThreeBet","cells":[[{"combo_label":"AA","observed_count":2},["AKs",1]]],)"
      R"("scenario_participation_count":7,"observed_count":3,"label":"ignored"})");
  ASSERT_TRUE(matrix.ok()) << matrix.error().message;
  EXPECT_EQ(matrix->position, std::nullopt);
  EXPECT_EQ(matrix->cells.at(0).at(1), (villains::MatrixCell{"AKs", 1}));
  // Re-encoding writes position as an explicit null and every cell as an object, in a fixed field
  // order.
  EXPECT_EQ(
      json::to_text(*matrix),
      R"({"position":null,"scenario":"ThreeBet","cells":[[{"combo_label":"AA","observed_count":2},)"
      R"({"combo_label":"AKs","observed_count":1}]],"scenario_participation_count":7,"observed_count":3})");

  struct Case {
    std::string matrix;
    std::string expected;
  };
  // The scenario must match a listed name exactly, case included. cells must be a sequence of row
  // sequences, and a bare string is not a cell.
  std::vector<Case> cases{
      {R"({"scenario":"open","cells":[],"scenario_participation_count":0,"observed_count":0})",
       wrap + "unknown variant `open`, expected one of `Open`, `Limp`, `DefendCall`, `ThreeBet`, "
              "`ColdCall`, `Squeeze`, `CallVsThreeBet`, `FoldVsThreeBet`, `FourBet`, `Other`"},
      {R"({"scenario":"Open","scenario_participation_count":0,"observed_count":0})",
       wrap + "missing field `cells`"},
      {R"({"scenario":"Open","cells":{},"scenario_participation_count":0,"observed_count":0})",
       wrap + "invalid type: map, expected a sequence"},
      {R"({"scenario":"Open","cells":[7],"scenario_participation_count":0,"observed_count":0})",
       wrap + "invalid type: integer `7`, expected a sequence"},
      {R"({"scenario":"Open","cells":[["AA"]],"scenario_participation_count":0,"observed_count":0})",
       wrap + "invalid type: string \"AA\", expected struct MatrixCell"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of(read(c.matrix)), c.expected) << c.matrix;
}

TEST(VillainRangesArgument, IsASequenceOfWeightMaps) {
  using villains::VillainRanges;
  auto read = [](const std::string& ranges) {
    return decode<VillainRanges>("compute_multiway_equity_vs_ranges", "villainRanges",
                                 R"({"villainRanges":)" + ranges + "}");
  };
  // An empty map is a valid entry, and weights may be fractional.
  auto ranges = read(R"([{"AKs":1,"QQ":0.5},{}])");
  ASSERT_TRUE(ranges.ok());
  EXPECT_EQ(ranges->size(), 2u);
  EXPECT_EQ(ranges->at(0).at("QQ"), 0.5);
  const std::string wrap =
      "invalid args `villainRanges` for command `compute_multiway_equity_vs_ranges`: ";
  // The outer value must be a sequence and each entry a map. A weight given as a string is refused
  // rather than converted.
  EXPECT_EQ(failure_of(read(R"({"AKs":1})")), wrap + "invalid type: map, expected a sequence");
  EXPECT_EQ(failure_of(read(R"([["AKs",1]])")), wrap + "invalid type: sequence, expected a map");
  EXPECT_EQ(failure_of(read(R"([{"AKs":"1"}])")),
            wrap + "invalid type: string \"1\", expected f64");
}

}  // namespace
}  // namespace veltraxin
