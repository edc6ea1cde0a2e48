// The bundled spot files are start_solve argument objects: they must keep
// reading with the current forms and pass the checks start_solve makes.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "domain/game_tree.h"
#include "domain/tree_builder.h"
#include "json/record.h"
#include "json/text_reader.h"
#include "solver/engine/api.h"
#include "solver/solve_config.h"

namespace veltraxin {
namespace {

// Counts the combos whose weight is above zero by adding each comparison's bool as 0 or 1. For
// example, weights 1.0, 0.0 and 0.5 give 2, and a zero or negative weight adds nothing.
std::size_t weighted_combos(const domain::PlayerRange& range) {
  std::size_t n = 0;
  for (const auto& [key, weight] : range.combos) n += weight > 0.0;
  return n;
}

// Each bundled spot file is read the way start_solve reads its arguments, then run through the
// same tree and runout checks.
TEST(ExampleSpots, ReadAsStartSolveArgumentsAndPassItsChecks) {
  struct Case {
    const char* file;
    domain::Street street;
    solver::LibraryRunoutMode runouts;
  };
  // The river spot has no later street to deal, so its runout mode is NotApplicable. The turn
  // spot's remaining street is sampled.
  for (const Case& c :
       {Case{"river_spot.json", domain::Street::River, solver::LibraryRunoutMode::NotApplicable},
        Case{"turn_spot.json", domain::Street::Turn,
             solver::LibraryRunoutMode::ApproximateSampled}}) {
    std::ifstream in(std::string(VELTRAXIN_SOURCE_DIR) + "/examples/" + c.file);
    std::stringstream text;
    text << in.rdbuf();
    auto arguments = json::parse(text.str());
    ASSERT_TRUE(arguments.ok()) << c.file;
    // The arguments object carries a string studyName beside config. Only config is turned into a
    // SolveConfig.
    ASSERT_TRUE(arguments->find("studyName")->is_string()) << c.file;
    auto config = json::from_value<solver::SolveConfig>(*arguments->find("config"));
    ASSERT_TRUE(config.ok()) << c.file << ": " << config.error().message;
    EXPECT_EQ(config->spot.board.street, c.street) << c.file;
    EXPECT_TRUE(solver::engine::validate_solve_tree(*config).ok()) << c.file;
    EXPECT_TRUE(domain::check_tree_structure(config->tree).ok()) << c.file;
    // detect_runout_truncation reports whether the later streets are dealt in full or sampled.
    EXPECT_EQ(solver::engine::detect_runout_truncation(*config).runout_mode, c.runouts) << c.file;
    // Realistic ranges: a few hundred combos on each side.
    EXPECT_GE(weighted_combos(config->ranges[domain::kOopRangeSlot]), 150u) << c.file;
    EXPECT_GE(weighted_combos(config->ranges[domain::kIpRangeSlot]), 150u) << c.file;
  }
}

// The flop spot carries its first street only: start_solve deals the turn and
// river from 24 seeded cards under it.
TEST(ExampleSpots, FlopSpotDealsTwentyFourSampledCardsAStreet) {
  // The file's tree covers the flop only. The test rebuilds it with runout options so that the
  // sampled turn and river cards appear.
  std::ifstream in(std::string(VELTRAXIN_SOURCE_DIR) + "/examples/flop_sampled_spot.json");
  std::stringstream text;
  text << in.rdbuf();
  auto arguments = json::parse(text.str());
  ASSERT_TRUE(arguments.ok());
  auto config = json::from_value<solver::SolveConfig>(*arguments->find("config"));
  ASSERT_TRUE(config.ok()) << config.error().message;
  EXPECT_EQ(config->spot.board.street, domain::Street::Flop);
  EXPECT_EQ(weighted_combos(config->ranges[domain::kOopRangeSlot]), 225u);
  EXPECT_EQ(weighted_combos(config->ranges[domain::kIpRangeSlot]), 310u);
  // The fields are taken in the order RunoutOptions expects: the card limit, the sampling seed,
  // then the two street flags.
  const domain::RunoutOptions options{config->max_runout_cards, config->runout_sampling_seed,
                                      config->solve_turn, config->solve_river};
  config->tree = domain::build_game_tree(config->spot, config->tree.bet_size_rules, options);
  // The node count pins the rebuilt tree's shape. A change to the bet size rules, the seed or the
  // card limit moves it.
  EXPECT_EQ(config->tree.nodes.size(), 54813u);
  const auto runouts = solver::engine::detect_runout_truncation(*config);
  EXPECT_EQ(runouts.runout_mode, solver::LibraryRunoutMode::ApproximateSampled);
  EXPECT_EQ(runouts.runouts_used, 24u);
  // 24 cards are dealt out of 49. 49 is what remains of a 52-card deck once the three flop cards
  // are out.
  EXPECT_EQ(runouts.runouts_total, 49u);
}

}  // namespace
}  // namespace veltraxin
