#include "domain/runout.h"

#include <algorithm>
#include <string>
#include <utility>

namespace veltraxin::domain {
namespace {

std::vector<Card> deck_without(std::span<const Card> board) {
  std::vector<Card> cards;
  for (const Card& card : build_full_deck()) {
    if (std::find(board.begin(), board.end(), card) == board.end()) cards.push_back(card);
  }
  return cards;
}

// The nodes reachable from `from` (itself included), by an explicit stack:
// runout subtrees can be wide and this walk must not recurse.
std::vector<GameTreeNode*> subtree_nodes(GameTree& tree, GameTreeNode& from) {
  std::vector<GameTreeNode*> nodes;
  std::vector<GameTreeNode*> pending{&from};
  while (!pending.empty()) {
    GameTreeNode* node = pending.back();
    pending.pop_back();
    nodes.push_back(node);
    for (const auto& [key, child_id] : node->children) {
      if (GameTreeNode* child = tree.find(child_id)) pending.push_back(child);
    }
  }
  return nodes;
}

bool is_showdown(const GameTreeNode& node) {
  return node.is_terminal && node.terminal_kind == TerminalKind::Showdown;
}

struct Pass {
  const SpotConfig& spot;
  std::vector<Card> board;
  Street street;
  const BetSizeRule& rule;
  const RunoutOptions& options;
};

void deal_pass(GameTree& tree, const Pass& pass, const std::vector<GameTreeNode*>& showdowns);

// Element references of the node map survive insertions, so the pointers
// collected here stay valid while the streets below them are built.
void deal_under(GameTree& tree, const Pass& pass, const std::vector<Card>& cards,
                GameTreeNode& chance) {
  chance.is_terminal = false;
  chance.terminal_kind.reset();
  chance.board = Board{pass.board, pass.street};

  for (std::size_t k = 0; k < cards.size(); ++k) {
    GameTreeNode child;
    child.id = chance.id + "." + std::to_string(k);
    child.active_player = pass.spot.first_to_act;
    child.pot = chance.pot;
    child.stacks = chance.stacks;
    child.depth = static_cast<std::uint8_t>(chance.depth + 1);
    Board dealt{pass.board, pass.street};
    dealt.cards.push_back(cards[k]);
    child.board = dealt;
    std::string child_id = child.id;

    const Action deal{ActionKind::RunoutCard, static_cast<std::uint64_t>(card_index(cards[k])), {}};
    tree.max_depth = std::max(tree.max_depth, child.depth);
    GameTreeNode& street_root =
        tree.nodes.insert_or_assign(child_id, std::move(child)).first->second;
    push_tree_action(chance, deal, std::move(child_id));

    expand_betting_node(tree, street_root, pass.rule, 0);
    const std::vector<GameTreeNode*> street_nodes = subtree_nodes(tree, street_root);
    for (GameTreeNode* node : street_nodes) {
      if (!node->board) node->board = dealt;
    }
    if (pass.street == Street::Turn && pass.options.solve_river) {
      std::vector<GameTreeNode*> river_showdowns;
      for (GameTreeNode* node : street_nodes) {
        if (is_showdown(*node)) river_showdowns.push_back(node);
      }
      deal_pass(tree, Pass{pass.spot, dealt.cards, Street::River, pass.rule, pass.options},
                river_showdowns);
    }
  }
}

void deal_pass(GameTree& tree, const Pass& pass, const std::vector<GameTreeNode*>& showdowns) {
  // One card list per pass: every chance node of the pass deals the same cards.
  const std::vector<Card> cards = runout_card_list(pass.board, pass.options);
  for (GameTreeNode* showdown : showdowns) deal_under(tree, pass, cards, *showdown);
}

}  // namespace

std::vector<Card> runout_card_list(std::span<const Card> board, const RunoutOptions& options) {
  if (!options.max_runout_cards) return deck_without(board);
  const std::size_t n = *options.max_runout_cards;
  if (options.runout_sampling_seed) {
    return remaining_runout_cards(board, n, *options.runout_sampling_seed);
  }
  std::vector<Card> cards = deck_without(board);
  if (cards.size() > n) cards.resize(n);
  return cards;
}

std::vector<Card> remaining_runout_cards(std::span<const Card> board, std::size_t n,
                                         std::uint64_t seed) {
  std::vector<Card> cards = deck_without(board);
  const std::size_t m = cards.size();
  if (n >= m) return cards;
  // Fisher-Yates driven by Knuth's MMIX LCG, high bits taken: stored solves
  // name their seed, so this exact sequence is part of the record.
  std::uint64_t state = seed;
  for (std::size_t i = m - 1; i >= 1; --i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::size_t j = static_cast<std::size_t>((state >> 33) % (i + 1));
    std::swap(cards[i], cards[j]);
  }
  cards.resize(n);
  return cards;
}

void attach_runout_streets(GameTree& tree, const SpotConfig& spot, std::span<const Card> board,
                           Street street, const BetSizeRule& rule, const RunoutOptions& options) {
  if (street != Street::Turn && street != Street::River) return;
  std::vector<GameTreeNode*> showdowns;
  for (auto& [id, node] : tree.nodes) {
    if (is_showdown(node)) showdowns.push_back(&node);
  }
  // Map order is arbitrary; deal in id order so the build is reproducible.
  std::sort(showdowns.begin(), showdowns.end(),
            [](const GameTreeNode* a, const GameTreeNode* b) { return a->id < b->id; });
  deal_pass(tree, Pass{spot, std::vector<Card>(board.begin(), board.end()), street, rule, options},
            showdowns);
}

}  // namespace veltraxin::domain
