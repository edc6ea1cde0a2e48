#pragma once
// Bodies of the page's tree and spot commands. They work only on the values
// given and report no errors of their own: an unknown parent or an index out
// of range leaves the tree as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "domain/bet_size_rule.h"
#include "domain/game_tree.h"
#include "domain/spot.h"
#include "json/record.h"

namespace veltraxin::commands {

struct BuiltTree {
  domain::GameTree tree;
  std::uint64_t node_count = 0;
  std::uint64_t terminal_count = 0;
  std::uint64_t decision_node_count = 0;
  std::uint8_t max_depth = 0;

  bool operator==(const BuiltTree&) const = default;
};

struct SpotValidation {
  bool valid = true;
  std::vector<std::string> errors;
  double spr = 0.0;

  bool operator==(const SpotValidation&) const = default;
};

// One street from the first rule (the default rule when there is none);
// later rules are ignored and no runouts are added.
BuiltTree build_tree(const domain::SpotConfig& spot, const std::vector<domain::BetSizeRule>& rules);

// Hangs the page's complete `child` under `parent_id` by `action`.
domain::GameTree add_action(domain::GameTree tree, const std::string& parent_id,
                            const domain::Action& action, domain::GameTreeNode child);

// Drops the parent's action at `action_index` and its children entry; the
// child's subtree stays in the node map, unreachable.
domain::GameTree remove_action(domain::GameTree tree, const std::string& parent_id,
                               std::uint64_t action_index);

// The spot's problems, in a fixed order, and its stack-to-pot ratio.
SpotValidation validate_spot(const domain::SpotConfig& spot);

// Stack over pot; 0 for an empty pot.
double compute_spr(std::uint64_t stack_effective, std::uint64_t pot);

}  // namespace veltraxin::commands

namespace veltraxin::commands {

// The tree as compact JSON text, as the page saves it to a file.
std::string export_tree_json(const domain::GameTree& tree);

}  // namespace veltraxin::commands

namespace veltraxin::json {

template <>
struct RecordForm<commands::BuiltTree> {
  using B = commands::BuiltTree;
  static constexpr std::string_view name = "BuiltTree";
  static constexpr auto fields =
      std::make_tuple(required("tree", &B::tree), required("node_count", &B::node_count),
                      required("terminal_count", &B::terminal_count),
                      required("decision_node_count", &B::decision_node_count),
                      required("max_depth", &B::max_depth));
};

template <>
struct RecordForm<commands::SpotValidation> {
  using V = commands::SpotValidation;
  static constexpr std::string_view name = "SpotValidation";
  static constexpr auto fields = std::make_tuple(
      required("valid", &V::valid), required("errors", &V::errors), required("spr", &V::spr));
};

}  // namespace veltraxin::json
