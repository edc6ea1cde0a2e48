// The JSON forms of the preflop solvers' inputs and results.

#include <gtest/gtest.h>

#include <limits>

#include "json/record.h"
#include "json/text_reader.h"
#include "nash/push_fold.h"
#include "nash/reshove.h"

namespace veltraxin::nash {
namespace {

// The text must parse as JSON. This returns "" when the record reads and otherwise the reader's
// message, so refusal cases compare exact text.
template <class T>
std::string read_error(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  auto read = json::from_value<T>(*value);
  return read.ok() ? "" : read.error().message;
}

// On failure this returns a default T, so the test reports through EXPECT instead of dereferencing
// a failed result.
template <class T>
T read(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  auto record = json::from_value<T>(*value);
  EXPECT_TRUE(record.ok()) << text << ": " << (record.ok() ? "" : record.error().message);
  return record.ok() ? *record : T{};
}

TEST(PushFoldConfigForm, DefaultsAndRefusals) {
  const PushFoldConfig plain{10, 0.0, std::nullopt};
  // ante_bb defaults to 0 and a missing icm becomes nullopt.
  EXPECT_EQ(read<PushFoldConfig>(R"({"eff_stack_bb":10})"), plain);
  // The array form is positional (eff_stack_bb, ante_bb, icm), and trailing entries may be left
  // out.
  EXPECT_EQ(read<PushFoldConfig>("[10]"), plain);
  // An explicit null icm reads like a missing one, and unknown keys are ignored.
  EXPECT_EQ(read<PushFoldConfig>(R"({"eff_stack_bb":10,"icm":null,"extra":1})"), plain);
  // The icm array form is also positional: stacks, payouts, sb_index, bb_index, chips_per_bb.
  EXPECT_EQ(read<PushFoldConfig>(
                R"({"eff_stack_bb":8,"ante_bb":0.125,"icm":[[1,2],[3.5],0,1,100]})"),
            (PushFoldConfig{8, 0.125, NashIcmContext{{1, 2}, {3.5}, 0, 1, 100}}));

  struct Case {
    std::string text;
    std::string error;
  };
  // A null ante is refused even though a missing ante defaults: the default applies only when the
  // field is absent.
  const std::vector<Case> cases{
      {R"({"eff_stack_bb":10,"ante_bb":null})", "invalid type: null, expected f64"},
      {R"({"eff_stack_bb":10,"icm":3})", "invalid type: integer `3`, expected struct NashIcmContext"},
      {R"({"ante_bb":1})", "missing field `eff_stack_bb`"},
      {"7", "invalid type: integer `7`, expected struct PushFoldConfig"},
      {"[10,0,null,1]", "invalid length 4, expected fewer elements in array"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<PushFoldConfig>(c.text), c.error) << c.text;
}

TEST(ReshoveConfigForm, DefaultsAndRefusals) {
  // opener_range is required; icm is optional.
  const ReshoveConfig plain{20, 2.5, 0.0, {1, 0, 0.5}, std::nullopt};
  EXPECT_EQ(read<ReshoveConfig>(R"({"eff_stack_bb":20,"open_to_bb":2.5,"opener_range":[1,0,0.5]})"),
            plain);
  // Four elements leave icm out, and an explicit null in fifth place reads the same.
  EXPECT_EQ(read<ReshoveConfig>("[20,2.5,0,[1,0,0.5]]"), plain);
  EXPECT_EQ(read<ReshoveConfig>(R"([20,2.5,0,[1,0,0.5],null])"), plain);
  // Neither the length nor the weights of the range are the reader's concern.
  EXPECT_EQ(read<ReshoveConfig>(R"({"eff_stack_bb":1,"open_to_bb":9,"opener_range":[7,7,7]})")
                .opener_range,
            (std::vector<double>{7, 7, 7}));

  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases{
      {R"({"eff_stack_bb":20,"open_to_bb":2.5})", "missing field `opener_range`"},
      {R"({"open_to_bb":2.5})", "missing field `eff_stack_bb`"},
      {"[20,2.5]", "invalid length 3, expected struct ReshoveConfig with 5 elements"},
      {R"("x")", "invalid type: string \"x\", expected struct ReshoveConfig"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<ReshoveConfig>(c.text), c.error) << c.text;
}

TEST(NashIcmContextForm, IndexesAreSizesAndStacksAreChips) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The empty expected error marks the one accepted case. An index must be an integer in its JSON
  // text (1.0 is refused although it is whole), and a stack must be non-negative.
  const std::vector<Case> cases{
      {R"({"stacks":[1],"payouts":[1],"sb_index":0,"bb_index":1,"chips_per_bb":1})", ""},
      {R"({"stacks":[1],"payouts":[1],"sb_index":1.0,"bb_index":1,"chips_per_bb":1})",
       "invalid type: floating point `1.0`, expected usize"},
      {R"({"stacks":[-5],"payouts":[1],"sb_index":0,"bb_index":1,"chips_per_bb":1})",
       "invalid value: integer `-5`, expected u64"},
      {R"({"stacks":[1],"payouts":[1],"sb_index":0,"bb_index":1})",
       "missing field `chips_per_bb`"},
      {"[[1],[1],0,1]", "invalid length 4, expected struct NashIcmContext with 5 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<NashIcmContext>(c.text), c.error) << c.text;
}

TEST(SolverResultForms, KeysInOrderAndNonFiniteNumbersAsNull) {
  PushFoldResult push_fold{{{"AA", 1.0, 0.5}, {"22", 0.0, 0.25}}, 0.5, 0.25, 413, 0.00005, true, true};
  // Keys follow the struct's field order. Whole doubles keep their ".0", and 0.00005 is written in
  // plain decimal, not in exponent form.
  EXPECT_EQ(json::to_text(push_fold),
            R"({"strategies":[{"label":"AA","jam_freq":1.0,"call_freq":0.5},)"
            R"({"label":"22","jam_freq":0.0,"call_freq":0.25}],"jam_fraction":0.5,)"
            R"("call_fraction":0.25,"iterations":413,"residual":0.00005,"converged":true,"sampled":true})");
  ReshoveResult reshove{{{"AKs", 0.75, 0.0}},
                        1.0,
                        0.0,
                        5000,
                        std::numeric_limits<double>::quiet_NaN(),
                        false,
                        true};
  EXPECT_EQ(json::to_text(reshove),
            R"({"strategies":[{"label":"AKs","resteal_freq":0.75,"calloff_freq":0.0}],)"
            R"("resteal_fraction":1.0,"calloff_fraction":0.0,"iterations":5000,"residual":null,)"
            R"("converged":false,"sampled":true})");
}

}  // namespace
}  // namespace veltraxin::nash
