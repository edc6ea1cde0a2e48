#include "domain/fingerprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/sha256.h"
#include "domain/tree_builder.h"
#include "json/value.h"
#include "json/writer.h"
#include "support/sample_spot.h"

namespace veltraxin::domain {
namespace {

using veltraxin::testing::sample_flop_spot;

json::Value parse(const std::string& text) {
  return json::parse(text).value();
}

std::string canonical_text(const json::Value& value) {
  return json::to_text(canonicalize_json(value));
}

// Digests below were computed outside this code base (SHA-256 of the texts
// shown), so they pin the exact bytes of the canonical writer.
TEST(Fingerprint, ConfigHashVectors) {
  struct Case {
    json::Value value;
    std::string canonical;
    std::string digest;
  };
  json::Value ba = json::Value::object();
  ba.set("b", json::Value(1));
  ba.set("a", json::Value(json::Value::Array{json::Value(2.0), json::Value("x")}));
  const std::vector<Case> cases = {
      {ba, R"({"a":[2.0,"x"],"b":1})",
       "a4aa3403f0baab228ebd6cd54a0b209d8d3e6b70aa4a1c34663472bfb079a505"},
      {json::Value::object(), "{}",
       "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a"},
      {json::Value(), "null", "74234e98afe7498fb5daf1f36ac2d78acc339464f950703b8c019892f982b90b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canonical_text(c.value), c.canonical);
    EXPECT_EQ(compute_solve_config_hash(c.value), c.digest) << c.canonical;
  }
  EXPECT_EQ(compute_solve_config_hash(parse(R"({"b":1,"a":[2.0,"x"]})")), cases[0].digest);
}

TEST(Fingerprint, MemberOrderNeverMattersValuesAlwaysDo) {
  const std::string reference =
      compute_solve_config_hash(parse(R"({"x":{"p":1,"q":[{"m":2,"n":3}]},"y":true})"));
  EXPECT_EQ(compute_solve_config_hash(parse(R"({"y":true,"x":{"q":[{"n":3,"m":2}],"p":1}})")),
            reference);
  for (const char* changed : {R"({"x":{"p":1,"q":[{"m":2,"n":4}]},"y":true})",
                              R"({"x":{"p":1,"q":[{"m":2,"n":3}]},"y":false})",
                              R"({"x":{"p":1.0,"q":[{"m":2,"n":3}]},"y":true})",
                              R"({"x":{"p":1,"q":[{"n":3},{"m":2}]},"y":true})"}) {
    EXPECT_NE(compute_solve_config_hash(parse(changed)), reference) << changed;
  }
}

TEST(Fingerprint, CanonicalNumberAndStringForms) {
  struct Case {
    json::Value value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {json::Value(10.0), "10.0"},
      {json::Value(10), "10"},
      {json::Value(-7), "-7"},
      {json::Value(0.0), "0.0"},
      {json::Value(-0.0), "-0.0"},
      {json::Value(1e16), "1e+16"},
      {json::Value(1e15), "1000000000000000.0"},
      {json::Value(0.00001), "0.00001"},
      {json::Value(0.000001), "1e-6"},
      {json::Value(1.5e-7), "1.5e-7"},
      {json::Value(12.5), "12.5"},
      {json::Value(0.001234), "0.001234"},
      {json::Value(std::numeric_limits<double>::max()), "1.7976931348623157e+308"},
      {json::Value(std::nan("")), "null"},
      {json::Value(std::string("a\tb\x1f/\x7f\"\\")), "\"a\\tb\\u001f/\x7f\\\"\\\\\""},
  };
  for (const Case& c : cases) EXPECT_EQ(canonical_text(c.value), c.text);
}

TEST(Fingerprint, FamilyFingerprintHashesScopeAndSpotValue) {
  // SHA-256 of {"scope":"solve_family_v1","spot":{...the spot's keys in byte order...}}.
  EXPECT_EQ(compute_family_fingerprint(sample_flop_spot()).value(),
            "1d77ac3e09cf3c9e1ef53127d053c7e27c9369ca54611a153dd04d7e033c7ea8");
  SpotConfig other = sample_flop_spot();
  other.rake_cap = 0;
  EXPECT_NE(compute_family_fingerprint(other).value(),
            compute_family_fingerprint(sample_flop_spot()).value());
}

// A root that checks through to a showdown: enough to show the tree's value
// form inside the exact input.
GameTree two_node_tree() {
  GameTree tree;
  tree.root_id = "root";
  tree.bet_size_rules = BetSizeRule{{0.5}, /*allow_all_in=*/true, /*max_raises=*/1, std::nullopt};
  tree.max_depth = 1;
  GameTreeNode& root = tree.nodes["root"];
  root.id = "root";
  root.active_player = PlayerSide::OOP;
  root.pot = 60;
  root.stacks = {1000, 1000};
  push_tree_action(root, Action{ActionKind::Check, std::nullopt, std::nullopt}, "root.0");
  GameTreeNode& showdown = tree.nodes["root.0"];
  showdown.id = "root.0";
  showdown.pot = 60;
  showdown.stacks = {1000, 1000};
  showdown.is_terminal = true;
  showdown.terminal_kind = TerminalKind::Showdown;
  showdown.depth = 1;
  showdown.history = {Action{ActionKind::Check, std::nullopt, std::nullopt}};
  return tree;
}

PlayerRange range_of(std::initializer_list<std::pair<const std::string, double>> combos) {
  PlayerRange range;
  range.combos = combos;
  return range;
}

TEST(Fingerprint, ExactFingerprintHashesRangesScopeSpotAndTreeInKeyOrder) {
  const SpotConfig spot = sample_flop_spot();
  const GameTree tree = two_node_tree();
  const PlayerRange oop = range_of({{"KhAs", 1.0}, {"2c2d", 0.5}});
  const PlayerRange ip = range_of({{"QsQh", 1.0}});
  // Assembled by hand: member names, their order, the scope text and the
  // ranges' text are fixed here; the spot and tree values come from their forms.
  const std::string text =
      R"({"ranges":{"ip":{"combos":{"QsQh":1.0}},"oop":{"combos":{"2c2d":0.5,"KhAs":1.0}}},)"
      R"("scope":"solve_exact_v2","spot":)" +
      json::to_text(write_spot_config_value(spot)) + R"(,"tree":)" +
      json::to_text(json::to_value(tree)) + "}";
  const std::string exact = compute_exact_fingerprint(spot, tree, oop, ip).value();
  EXPECT_EQ(exact, sha256_hex(text));
  EXPECT_EQ(exact.size(), 64u);

  EXPECT_NE(compute_exact_fingerprint(spot, tree, ip, oop).value(), exact);  // swapped sides
  PlayerRange nudged = oop;
  nudged.combos["2c2d"] = 0.55;
  EXPECT_NE(compute_exact_fingerprint(spot, tree, nudged, ip).value(), exact);
  GameTree other_tree = tree;
  other_tree.nodes["root"].pot = 61;
  EXPECT_NE(compute_exact_fingerprint(spot, other_tree, oop, ip).value(), exact);
  // The family fingerprint ignores tree and ranges.
  EXPECT_NE(compute_family_fingerprint(spot).value(), exact);
}

// The exact fingerprint as it was first made: the whole input as one value,
// canonicalized, written and hashed in one piece. The product writes the
// canonical text straight to the hash; both must give the same digest.
std::string whole_value_exact_fingerprint(const SpotConfig& spot, const GameTree& tree,
                                          const PlayerRange& oop_range,
                                          const PlayerRange& ip_range) {
  json::Value ranges = json::Value::object();
  ranges.set("oop", write_player_range_value(oop_range));
  ranges.set("ip", write_player_range_value(ip_range));
  json::Value input = json::Value::object();
  input.set("scope", json::Value(kExactFingerprintScope));
  input.set("spot", write_spot_config_value(spot));
  input.set("tree", json::to_value(tree));
  input.set("ranges", std::move(ranges));
  return hash_canonical_json(input);
}

// Node ids and child keys that the writer escapes, a board on every later
// street, odd range weights, and a runout tree whose text spans many of the
// hash's slices.
TEST(Fingerprint, ExactFingerprintMatchesTheWholeValuePath) {
  const SpotConfig spot = sample_flop_spot();
  const BetSizeRule rule{{0.5}, /*allow_all_in=*/true, /*max_raises=*/1, std::nullopt};
  const GameTree runouts =
      build_game_tree(spot, rule, RunoutOptions{std::size_t{2}, std::uint64_t{11}, true, true});
  ASSERT_GT(json::to_text(runouts).size(), std::size_t{3} << 19);

  GameTree odd = two_node_tree();
  GameTreeNode node = odd.nodes.at("root.0");
  for (const std::string& id :
       {std::string("q\"uote"), std::string("back\\slash"), std::string("ctl\x01\x1f\t"),
        std::string("caf\xc3\xa9"), std::string("root.0:x"), std::string("")}) {
    node.id = id;
    odd.nodes[id] = node;
    push_tree_action(odd.nodes["root"], Action{ActionKind::Bet, 10 + odd.nodes.size(), 0.5}, id);
  }

  PlayerRange oop = range_of({{"KhAs", 1.0}, {"2c2d", 0.5}, {"7s7h", 1e-7}, {"QdJd", 0.0}});
  PlayerRange ip = range_of({{"QsQh", 1.0}, {"AhAd", 1.0 / 3.0}, {"9c8c", -0.0}});
  PlayerRange empty;
  struct Case {
    const char* name;
    const GameTree* tree;
    const PlayerRange* oop;
    const PlayerRange* ip;
  };
  const GameTree two = two_node_tree();
  const GameTree none;
  for (const Case& c :
       {Case{"two nodes", &two, &oop, &ip}, Case{"runouts", &runouts, &oop, &ip},
        Case{"escaped ids", &odd, &ip, &oop}, Case{"empty", &none, &empty, &empty}}) {
    EXPECT_EQ(compute_exact_fingerprint(spot, *c.tree, *c.oop, *c.ip).value(),
              whole_value_exact_fingerprint(spot, *c.tree, *c.oop, *c.ip))
        << c.name;
  }
}

}  // namespace
}  // namespace veltraxin::domain
