/*
 * Builds a small river solve configuration, with ranges given as combo keys of weight 1, and
 * resets a range's weights.
 */
#include "support/solve_fixture.h"

#include "domain/card.h"
#include "domain/tree_builder.h"

namespace veltraxin::testing {
namespace {

domain::Card card(const char* text) {
  // Dereferences the parse result unchecked, so `text` must be a card the parser accepts.
  return *domain::parse_card(text);
}

domain::PlayerRange range_of(std::vector<std::string> keys) {
  domain::PlayerRange range;
  // Every key gets weight 1.0. A repeated key collapses into one entry.
  for (auto& key : keys) range.combos[std::move(key)] = 1.0;
  return range;
}

}  // namespace

solver::SolveConfig tiny_river_config(std::uint64_t max_iterations) {
  solver::SolveConfig config;
  config.max_iterations = max_iterations;
  config.convergence_threshold = 0.0;  // never converges unless a test asks
  config.spot.stack_effective = 100;
  config.spot.pot_initial = 100;
  config.spot.small_blind = 1;
  config.spot.big_blind = 2;
  config.spot.board.cards = {card("Ks"), card("9d"), card("5c"), card("2h"), card("2s")};
  config.spot.board.street = domain::Street::River;
  config.spot.first_to_act = domain::PlayerSide::OOP;
  // The tree is built from `config.spot`, so the spot and board must be filled in before this
  // call. Changing them afterwards leaves the tree out of step.
  config.tree = domain::build_game_tree(
      config.spot,
      domain::BetSizeRule{{0.5}, /*allow_all_in=*/false, /*max_raises=*/1, std::nullopt});
  config.ranges[domain::kOopRangeSlot] = range_of({"KcKd", "KhAh", "3c4c", "3d4d", "6h7h"});
  config.ranges[domain::kIpRangeSlot] = range_of({"9c9h", "9sTs", "QcQd", "JhJs"});
  return config;
}

void set_all_weights(domain::PlayerRange& range, double weight) {
  // Changes only the weights in place and keeps the same combo keys. No combos are added or
  // removed.
  for (auto& [key, w] : range.combos) w = weight;
}

}  // namespace veltraxin::testing
