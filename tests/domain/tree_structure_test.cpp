/*
 * Checks check_tree_structure on small hand-built trees. The root id must name a stored node, each
 * child id must name a stored node, and no chain of children may lead back to a node it started
 * from, while two parents sharing one child is allowed. Each test damages a good tree in one way
 * and compares the exact message, which names the node where the problem was found.
 */
#include <gtest/gtest.h>

#include "domain/game_tree.h"

namespace veltraxin::domain {
namespace {

// root -Check-> a -Check-> b, plus whatever the case adds.
GameTree three_node_tree() {
  GameTree tree;
  tree.root_id = "root";
  // operator[] creates each node, and the id is copied into the node so it matches its map key.
  for (const char* id : {"root", "a", "b"}) tree.nodes[id].id = id;
  push_tree_action(tree.nodes["root"], Action{ActionKind::Check, {}, {}}, "a");
  push_tree_action(tree.nodes["a"], Action{ActionKind::Check, {}, {}}, "b");
  return tree;
}

TEST(TreeStructure, outside_trees_are_checked_before_any_walk) {
  struct Case {
    const char* name;
    // Captureless lambdas below convert to this plain function pointer.
    void (*damage)(GameTree&);
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"well formed", [](GameTree&) {}, ""},
      {"shared child is no cycle",
       [](GameTree& t) {
         push_tree_action(t.nodes["root"], Action{ActionKind::Bet, 5, {}}, "b");
       },
       ""},
      {"missing root", [](GameTree& t) { t.root_id = "nowhere"; },
       "Invalid tree: root node `nowhere` is missing"},
      {"empty node map", [](GameTree& t) { t.nodes.clear(); },
       "Invalid tree: root node `root` is missing"},
      {"dangling child",
       [](GameTree& t) {
         push_tree_action(t.nodes["a"], Action{ActionKind::Bet, 5, {}}, "zzz");
       },
       "Invalid tree: node `a` has a child `zzz` that is missing"},
      {"cycle back to the root",
       [](GameTree& t) {
         push_tree_action(t.nodes["b"], Action{ActionKind::Check, {}, {}}, "root");
       },
       "Invalid tree: the children of node `root` lead back to it (cycle)"},
      {"node that is its own child",
       [](GameTree& t) {
         push_tree_action(t.nodes["b"], Action{ActionKind::Check, {}, {}}, "b");
       },
       "Invalid tree: the children of node `b` lead back to it (cycle)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameTree tree = three_node_tree();
    c.damage(tree);
    const Status status = check_tree_structure(tree);
    if (c.error.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().message;
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().message, c.error);
    }
  }
}

// A 50,000-node chain must pass. Linking its tail back to n5 then makes a cycle far from the root
// that must still be reported.
TEST(TreeStructure, long_chain_is_checked_without_recursion) {
  GameTree tree;
  tree.root_id = "n0";
  constexpr int kLength = 50'000;
  for (int i = 0; i < kLength; ++i) {
    GameTreeNode& node = tree.nodes["n" + std::to_string(i)];
    node.id = "n" + std::to_string(i);
    if (i + 1 < kLength)
      push_tree_action(node, Action{ActionKind::Check, {}, {}}, "n" + std::to_string(i + 1));
  }
  EXPECT_TRUE(check_tree_structure(tree).ok());
  // n5 is already on the path from the root, so the new edge closes a loop through 49,995 nodes.
  push_tree_action(tree.nodes["n" + std::to_string(kLength - 1)], Action{ActionKind::Check, {}, {}},
                   "n5");
  EXPECT_FALSE(check_tree_structure(tree).ok());
}

}  // namespace
}  // namespace veltraxin::domain
