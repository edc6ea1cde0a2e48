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

// Ids of the nodes reachable from `from` (itself included), by an explicit
// stack: runout subtrees can be wide and this walk must not recurse.
std::vector<std::string> subtree_ids(const GameTree& tree, const std::string& from) {
  std::vector<std::string> ids;
  std::vector<const std::string*> pending{&from};
  while (!pending.empty()) {
    const std::string& id = *pending.back();
    pending.pop_back();
    const GameTreeNode* node = tree.find(id);
    if (node == nullptr) continue;
    ids.push_back(id);
    for (const auto& [key, child_id] : node->children) pending.push_back(&child_id);
  }
  return ids;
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

void deal_pass(GameTree& tree, const Pass& pass, const std::vector<std::string>& showdown_ids);

void deal_under(GameTree& tree, const Pass& pass, const std::vector<Card>& cards,
                const std::string& showdown_id) {
  GameTreeNode& chance = *tree.find(showdown_id);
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
    const std::string child_id = child.id;

    const Action deal{ActionKind::RunoutCard, static_cast<std::uint64_t>(card_index(cards[k])), {}};
    tree.max_depth = std::max(tree.max_depth, child.depth);
    tree.nodes.insert_or_assign(child_id, std::move(child));
    push_tree_action(chance, deal, child_id);

    expand_betting_node(tree, child_id, pass.rule, 0);
    const std::vector<std::string> street_ids = subtree_ids(tree, child_id);
    for (const std::string& id : street_ids) {
      GameTreeNode& node = *tree.find(id);
      if (!node.board) node.board = dealt;
    }
    if (pass.street == Street::Turn && pass.options.solve_river) {
      std::vector<std::string> river_showdowns;
      for (const std::string& id : street_ids) {
        if (is_showdown(*tree.find(id))) river_showdowns.push_back(id);
      }
      deal_pass(tree, Pass{pass.spot, dealt.cards, Street::River, pass.rule, pass.options},
                river_showdowns);
    }
  }
}

void deal_pass(GameTree& tree, const Pass& pass, const std::vector<std::string>& showdown_ids) {
  // One card list per pass: every chance node of the pass deals the same cards.
  const std::vector<Card> cards = runout_card_list(pass.board, pass.options);
  for (const std::string& id : showdown_ids) deal_under(tree, pass, cards, id);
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
  std::vector<std::string> showdown_ids;
  for (const auto& [id, node] : tree.nodes) {
    if (is_showdown(node)) showdown_ids.push_back(id);
  }
  // Map order is arbitrary; deal in id order so the build is reproducible.
  std::sort(showdown_ids.begin(), showdown_ids.end());
  deal_pass(tree, Pass{spot, std::vector<Card>(board.begin(), board.end()), street, rule, options},
            showdown_ids);
}

}  // namespace veltraxin::domain
