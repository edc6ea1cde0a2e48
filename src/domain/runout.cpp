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

// The cards a chance node over a board of `board_cards` deals.
std::uint64_t dealt_card_count(std::size_t board_cards, const RunoutOptions& options) {
  const std::uint64_t legal = board_cards >= 52 ? 0 : 52 - board_cards;
  if (!options.max_runout_cards) return legal;
  return std::min<std::uint64_t>(legal, *options.max_runout_cards);
}

std::uint64_t decimal_digits(std::uint64_t k) {
  std::uint64_t digits = 1;
  for (; k >= 10; k /= 10) ++digits;
  return digits;
}

// Sum of the id lengths of children ".0" to ".{n-1}" without their parent.
std::uint64_t child_suffix_chars(std::uint64_t n) {
  std::uint64_t chars = 0;
  for (std::uint64_t k = 0; k < n; ++k) chars += 1 + decimal_digits(k);
  return chars;
}

struct ShapeCounter {
  const SpotConfig& spot;
  const BetSizeRule& rule;
  const RunoutOptions& options;
  TreeShape shape;

  // One street that starts at `start` (its own tree, with the root's id
  // length left out) and stands for `copies` streets in the real tree whose
  // root ids add up to `root_id_chars`. `deals_left` counts the later
  // streets still to deal under its showdowns.
  void count_street(GameTree& street, std::uint64_t copies, std::uint64_t root_id_chars,
                    std::size_t board_cards, int deals_left) {
    const std::size_t root_len = street.root_id.size();
    for (const auto& [id, node] : street.nodes) {
      const std::uint64_t suffix = id.size() - root_len;
      const std::uint64_t id_chars = root_id_chars + copies * suffix;
      shape.nodes += copies;
      shape.id_chars += id_chars;
      if (deals_left > 0 && is_showdown(node)) {
        shape.chance_nodes += copies;
        deal_street(node, copies, id_chars, board_cards, deals_left - 1);
      } else if (node.is_terminal) {
        shape.terminals += copies;
      } else if (!node.actions.empty() || !node.board) {
        const std::size_t side = stack_slot(node.active_player);
        shape.decisions[side] += copies;
        shape.decision_actions[side] += copies * node.actions.size();
      }
    }
  }

  // The street dealt under a showdown over `board_cards` that becomes a
  // chance node.
  void deal_street(const GameTreeNode& showdown, std::uint64_t copies,
                   std::uint64_t showdown_id_chars, std::size_t board_cards, int deals_left) {
    const std::uint64_t n = dealt_card_count(board_cards, options);
    if (n == 0) return;
    GameTree street;
    street.root_id = "s";
    GameTreeNode root;
    root.id = street.root_id;
    root.active_player = spot.first_to_act;
    root.pot = showdown.pot;
    root.stacks = showdown.stacks;
    root.depth = static_cast<std::uint8_t>(showdown.depth + 1);
    // A board marks later-street nodes; its cards do not shape the betting.
    root.board = Board{};
    GameTreeNode& held = street.nodes.emplace(root.id, std::move(root)).first->second;
    expand_betting_node(street, held, rule, 0);
    for (auto& [id, node] : street.nodes) {
      if (!node.board) node.board = Board{};
    }
    const std::uint64_t root_chars = n * showdown_id_chars + copies * child_suffix_chars(n);
    count_street(street, copies * n, root_chars, board_cards + 1, deals_left);
  }
};

}  // namespace

TreeShape count_game_tree(const SpotConfig& spot, const BetSizeRule& rule,
                          const RunoutOptions& options) {
  GameTree first = build_game_tree(spot, rule);
  int deals = 0;
  if (options.solve_turn && spot.board.street == Street::Flop) deals = options.solve_river ? 2 : 1;
  ShapeCounter counter{spot, rule, options, {}};
  counter.count_street(first, 1, first.root_id.size(), spot.board.cards.size(), deals);
  return counter.shape;
}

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
