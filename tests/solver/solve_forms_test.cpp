/*
 * Checks that the solver's records (SolveState, StrategyMap, EVMap, IcmSolveContext and
 * SolveConfig) are written as JSON and read back equal, and pins the reader's exact error
 * messages, its defaults and the enum spellings it accepts. finished_state moves many fields off
 * their defaults, so a round trip exposes a key that is dropped or misread. required_keys_object
 * builds the smallest accepted SolveConfig text from a real flop tree and its spot. It takes extra
 * keys spliced in before the closing brace, which lets a case override a required key or add an
 * optional one.
 */
#include <gtest/gtest.h>

#include "domain/tree_builder.h"
#include "solver/solve_config.h"
#include "solver/solve_results.h"
#include "solver/solve_state.h"

namespace veltraxin::solver {
namespace {

// Sets the optional and enum fields to non-default values, with a fixed solve_id, so that
// comparing with the parsed copy fails if any of these keys is lost on the way.
SolveState finished_state() {
  SolveState s;
  s.solve_id = "0b7c1d8e-2f0a-4c1e-9d5b-6a7e8f901234";
  s.iteration = 300;
  s.max_iterations = 1000;
  s.exploitability = 12.5;
  s.is_true_exploitability = true;
  s.exploitability_label = "Exploitability (mBB/hand)";
  s.elapsed_ms = 4321;
  s.converged = true;
  s.profile = SolveProfile::Deep;
  s.runout_mode = LibraryRunoutMode::ApproximateSampled;
  s.runouts_total = 49;
  s.runouts_used = 10;
  s.warning = "cut";
  s.algorithm = CfrVariant::DCFR;
  s.tree_size = 77;
  s.dcfr_alpha = 1.5;
  s.dcfr_gamma = 2.0;
  s.solve_turn = true;
  s.runout_sampling_mode = RunoutSamplingMode::SeededSampling;
  s.runout_seed = 9;
  s.pruning_was_active = true;
  s.pruned_actions_count = 3;
  s.reactivated_actions_count = 2;
  s.extended_quality = ExtendedQuality::HighPrecision;
  s.equity_realization =
      EquityRealization{{0.6, 0.55, 0.9166}, {0.4, 0.45, 1.125}, 100.0, true, 20000};
  s.icm_experimental = true;
  return s;
}

TEST(SolveStateForm, RoundTripsEveryKey) {
  const SolveState state = finished_state();
  const std::string text = write_solve_state_json(state);
  // Pins solve_id as the first key written: the 13 characters are the brace, the quoted key, the
  // colon and the opening quote of its value.
  EXPECT_EQ(text.substr(0, 13), "{\"solve_id\":\"");
  // The enum is written in its spaced display form; the next test shows the unspaced
  // "HighPrecision" is accepted on reading too.
  EXPECT_NE(text.find("\"extended_quality\":\"High Precision\""), std::string::npos);
  const auto back = parse_solve_state_json(text);
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(*back, state);
}

TEST(SolveStateForm, ReadsDefaultsAndLenientNames) {
  const auto minimal = parse_solve_state_json(
      R"({"solve_id":"a","iteration":1,"max_iterations":2,"is_true_exploitability":false,)"
      R"("exploitability_label":"x","elapsed_ms":0,"paused":false,"cancelled":false,)"
      R"("converged":false,"runout_mode":"approximatesampled","extended_quality":"HighPrecision"})");
  ASSERT_TRUE(minimal.ok()) << minimal.error().message;
  EXPECT_EQ(minimal->runout_mode, LibraryRunoutMode::NotApplicable);
  EXPECT_EQ(minimal->extended_quality, ExtendedQuality::HighPrecision);
  // algorithm is absent from the text, so it takes its default; an absent exploitability reads as
  // an empty optional rather than zero.
  EXPECT_EQ(minimal->algorithm, CfrVariant::LinearCFR);
  EXPECT_FALSE(minimal->exploitability.has_value());

  // Only the first four keys are present, and the reader reports exploitability_label as the first
  // required key that is missing.
  const auto missing = parse_solve_state_json(
      R"({"solve_id":"a","iteration":1,"max_iterations":2,"is_true_exploitability":false})");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message.find("missing field `exploitability_label`"),
            std::string::npos);

  // A state may also be read from a positional array, whose length is checked against the struct's
  // 32 fields before any element is used.
  const auto short_array =
      parse_solve_state_json(R"(["a",1,2,null,null,null,false,"x",0,false,false,false,null])");
  ASSERT_FALSE(short_array.ok());
  EXPECT_NE(short_array.error().message.find(
                "invalid length 13, expected struct SolveState with 32 elements"),
            std::string::npos);
}

// Infinity has no JSON number form, so it is written as null and comes back as an empty optional
// instead of a value.
TEST(SolveStateForm, InfiniteExploitabilityIsWrittenAsNull) {
  SolveState state = finished_state();
  state.exploitability = std::numeric_limits<double>::infinity();
  const auto back = parse_solve_state_json(write_solve_state_json(state));
  ASSERT_TRUE(back.ok());
  EXPECT_FALSE(back->exploitability.has_value());
}

TEST(StrategyAndEvForms, RoundTripAndRefuseBadKeys) {
  StrategyMap strategy;
  // Action indexes are u64 keys written as quoted numbers; index 10 and a zero frequency must
  // survive the round trip.
  strategy.data["root:KhAs"] = {{0, 0.25}, {1, 0.75}, {10, 0.0}};
  const auto back = parse_strategy_map_json(write_strategy_map_json(strategy));
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(*back, strategy);
  EXPECT_EQ(write_strategy_map_json(StrategyMap{}), R"({"data":{}})");

  struct Case {
    const char* text;
    const char* message;
  };
  // Keys are refused when they carry a leading space or are not digits; "-1" parses as an integer
  // but fails the u64 range, and an object with no data key fails as missing.
  const Case cases[] = {
      {R"({"data":{"root:KhAs":{" 1":0.5}}})",
       "invalid value: expected key to be a number in quotes"},
      {R"({"data":{"root:KhAs":{"a":0.5}}})",
       "invalid value: expected key to be a number in quotes"},
      {R"({"data":{"root:KhAs":{"-1":0.5}}})", "invalid value: integer `-1`, expected u64"},
      {R"({})", "missing field `data`"},
  };
  for (const Case& c : cases) {
    const auto read = parse_strategy_map_json(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_NE(read.error().message.find(c.message), std::string::npos) << read.error().message;
  }

  EVMap ev;
  ev.data["root.1.0"] = {{"KhAs", 50.0}, {"QdQh", -50.0}};
  const auto ev_back = parse_ev_map_json(write_ev_map_json(ev));
  ASSERT_TRUE(ev_back.ok());
  EXPECT_EQ(*ev_back, ev);
  // A repeated key in an EV row is not an error: the later value 1 replaces 0.5.
  const auto repeated = parse_ev_map_json(R"({"data":{"n":{"KhAs":0.5,"KhAs":1}}})");
  ASSERT_TRUE(repeated.ok());
  EXPECT_EQ(repeated->data.at("n").at("KhAs"), 1.0);
}

// Twelve actions, 0 to 11, come out with their keys ordered as text, so "10" and "11" sort before
// "2".
TEST(StrategyAndEvForms, EventValueSortsActionIndexesAsText) {
  std::unordered_map<std::uint64_t, double> row;
  for (std::uint64_t a = 0; a < 12; ++a) row[a] = 1.0 / 12;
  const json::Value value = ActionFrequencyMapKind::to_value(row);
  std::vector<std::string> keys;
  for (const auto& m : value.as_object()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"0", "1", "10", "11", "2", "3", "4", "5", "6", "7", "8",
                                            "9"}));
}

// All four keys are required; dropping ip_index alone is reported by name.
TEST(IcmSolveContextForm, ReadsItsFourKeys) {
  const auto context = json::from_text<IcmSolveContext>(
      R"({"stacks":[1000,2000],"payouts":[0.7,0.3],"oop_index":0,"ip_index":1})");
  ASSERT_TRUE(context.ok());
  EXPECT_EQ(context->stacks, (std::vector<uint64_t>{1000, 2000}));
  const auto missing =
      json::from_text<IcmSolveContext>(R"({"stacks":[1],"payouts":[1.0],"oop_index":0})");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message.find("missing field `ip_index`"), std::string::npos);
}

}  // namespace
}  // namespace veltraxin::solver

namespace veltraxin::solver {
namespace {

// Builds a Ks 7d 2c flop with pot and effective stack of 100 and writes its tree and spot into the
// text, so the two agree. extra must start with a comma; a key in it that appears earlier becomes
// a duplicate.
std::string required_keys_object(const std::string& extra = "") {
  domain::SpotConfig spot;
  spot.pot_initial = 100;
  spot.stack_effective = 100;
  spot.board.cards = {*domain::parse_card("Ks"), *domain::parse_card("7d"),
                      *domain::parse_card("2c")};
  spot.board.street = domain::Street::Flop;
  const domain::GameTree tree = domain::build_game_tree(spot, {{0.5}, false, 1, {}});
  return R"({"max_iterations":100,"convergence_threshold":1,"tree":)" + json::to_text(tree) +
         R"(,"ranges":[{"combos":{"AhAd":1.0}},{"combos":{"KhQh":0.5}}],"spot":)" +
         json::to_text(spot) +
         R"(,"use_cfr_plus":true,"linear_weighting":false,"discount_factor":0.5)" + extra + "}";
}

TEST(SolveConfigForm, RequiredKeysOnlyTakeEveryDefault) {
  const auto config = json::from_text<SolveConfig>(required_keys_object());
  ASSERT_TRUE(config.ok()) << config.error().message;
  EXPECT_EQ(config->cfr_variant, CfrVariant::LinearCFR);
  EXPECT_EQ(config->discount_alpha, 1.0);
  EXPECT_EQ(config->discount_beta, 0.0);
  EXPECT_EQ(config->discount_gamma, 2.0);
  // With only required keys present, each of the three optionals stays empty.
  EXPECT_FALSE(config->max_runout_cards || config->runout_sampling_seed || config->dcfr_profile);
  EXPECT_FALSE(config->pruning_enabled);
  EXPECT_EQ(config->pruning_min_iterations, 50u);
  EXPECT_EQ(config->pruning_regret_epsilon, 0.0001);
  EXPECT_EQ(config->pruning_reactivate_every, 50u);
  EXPECT_EQ(config->convergence_threshold, 1.0);
  const auto again = json::from_text<SolveConfig>(write_solve_config_json(*config));
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(*again, *config);
  const std::string text = write_solve_config_json(*config);
  // Empty optionals are written as explicit nulls in this order, not left out, so the written text
  // keeps the same keys whether or not they hold values.
  EXPECT_NE(text.find(R"("max_runout_cards":null,"runout_sampling_seed":null,"dcfr_profile":null)"),
            std::string::npos);
}

// The text written with the tree apart is the whole configuration's text,
// and the configuration keeps its tree.
TEST(SolveConfigForm, TextWithTheTreeApartIsTheSameText) {
  auto config = json::from_text<SolveConfig>(required_keys_object());
  ASSERT_TRUE(config.ok()) << config.error().message;
  const SolveConfig before = *config;
  SolveConfigText text = write_solve_config_around_tree(*config);
  // Writing around the tree leaves the configuration unchanged and its tree still in place.
  EXPECT_EQ(*config, before);
  EXPECT_FALSE(text.tree);
  // Filling the empty tree slot with the tree's own JSON must rebuild exactly the text written for
  // the whole configuration.
  text.tree = std::make_shared<const std::string>(domain::write_game_tree_json(config->tree));
  EXPECT_EQ(text.whole(), write_solve_config_json(before));
}

// Enum names are read leniently: "lcfr" and the empty string both give LinearCFR and "standard"
// gives Tuned, while a number or a null is refused as the wrong type. A float is refused for a u64
// field even when its value is whole.
TEST(SolveConfigForm, LenientEnumerationsAndTheRangePair) {
  struct Case {
    std::string extra;
    std::string error;  // empty: reads
    CfrVariant variant = CfrVariant::LinearCFR;
    std::optional<DcfrProfile> profile;
  };
  const Case cases[] = {
      {R"(,"cfr_variant":"DCFR")", "", CfrVariant::DCFR, std::nullopt},
      {R"(,"cfr_variant":"lcfr")", "", CfrVariant::LinearCFR, std::nullopt},
      {R"(,"cfr_variant":"")", "", CfrVariant::LinearCFR, std::nullopt},
      {R"(,"cfr_variant":3)", "invalid type: integer `3`, expected a string", CfrVariant::LinearCFR,
       std::nullopt},
      {R"(,"cfr_variant":null)", "invalid type: null, expected a string", CfrVariant::LinearCFR,
       std::nullopt},
      {R"(,"dcfr_profile":"standard")", "", CfrVariant::LinearCFR, DcfrProfile::Tuned},
      {R"(,"dcfr_profile":"Conservative")", "", CfrVariant::LinearCFR, DcfrProfile::Conservative},
      {R"(,"dcfr_profile":null)", "", CfrVariant::LinearCFR, std::nullopt},
      {R"(,"discount_alpha":null)", "invalid type: null, expected f64", CfrVariant::LinearCFR,
       std::nullopt},
      {R"(,"max_iterations":1000.0)", "invalid type: floating point `1000.0`, expected u64",
       CfrVariant::LinearCFR, std::nullopt},
  };
  for (const Case& c : cases) {
    // A later key of the same name replaces the earlier one in a parsed tree.
    auto value = json::parse(required_keys_object(c.extra));
    ASSERT_TRUE(value.ok());
    const auto config = json::from_value<SolveConfig>(*value);
    // An empty error string marks a case that must read.
    if (c.error.empty()) {
      ASSERT_TRUE(config.ok()) << c.extra << ": " << config.error().message;
      EXPECT_EQ(config->cfr_variant, c.variant) << c.extra;
      EXPECT_EQ(config->dcfr_profile, c.profile) << c.extra;
    } else {
      ASSERT_FALSE(config.ok()) << c.extra;
      EXPECT_EQ(config.error().message, c.error) << c.extra;
    }
  }
  // ranges must be a two-element array: one element is too few, three is too many, and an object
  // is the wrong type.
  for (const auto& [ranges, error] : std::vector<std::pair<std::string, std::string>>{
           {R"([{"combos":{}}])", "invalid length 1, expected a tuple of size 2"},
           {R"([{"combos":{}},{"combos":{}},{"combos":{}}])",
            "invalid length 3, expected fewer elements in array"},
           {R"({"combos":{}})", "invalid type: map, expected a tuple of size 2"}}) {
    auto value = json::parse(required_keys_object(R"(,"ranges":)" + ranges));
    ASSERT_TRUE(value.ok());
    const auto config = json::from_value<SolveConfig>(*value);
    ASSERT_FALSE(config.ok());
    EXPECT_EQ(config.error().message, error);
  }
}

}  // namespace
}  // namespace veltraxin::solver
