// The commands that read the whole stored hand history, timed through the
// command table exactly as the page calls them, over a player's history of
// about 80,000 hands, beside SQLite reading every hand's `hand_json` in list
// order (the yardstick: no command that reads every hand can beat it).
//
// The store. Once per process, a folder of 100 client files is written and
// imported with `import_hand_history_folder` into a database file in a
// temporary folder (removed at exit). The hands are dealt here, by a small
// simulation of six- and nine-handed No-Limit play rendered in each room's own
// format: half PokerStars and half Winamax, a third of the files tournaments
// (antes, rising levels), the rest cash games; every hand id is distinct. The
// hero sits in every hand, as "NorthernGrind" on PokerStars and "nordgrind"
// on Winamax. His opponents are drawn from 150 regulars per room, weighted so
// that the busiest regular plays several thousand hands, and from casual
// players met once or twice. Hands go to the flop, turn and river and to show
// downs where the opponents' cards are shown, so the villain matrices and the
// class occurrences have something to find; a hand's stored JSON is a few KB.
//
// The benchmarks. `BM_SqliteReadHandJson` steps
//   SELECT hand_json FROM imported_hands ORDER BY played_at DESC, created_at DESC
// on a connection of its own and reads every byte of every text. Each command
// benchmark then calls one command through `app::CommandTable::invoke`, with
// the arguments the page sends: the hero alias of the PokerStars hero, the
// regular with the most hands (from `list_villain_profiles`), the scenario
// "Open" and the class "AKo". `BM_ImportHandHistoryFolder` imports the whole
// folder into a fresh database with the application's own durability.
//
// Counters:
//   x_sqlite_read  the mean time of a call over the yardstick's mean time in
//                  this run (measured first, or once on demand when it was
//                  filtered out)
//   peak_MB        the process's peak resident memory during the call: the
//                  peak is reset through /proc/self/clear_refs before it and
//                  VmHWM read after it (left out where clear_refs cannot be
//                  written); freed heap is handed back to the system before
//                  the reset, so earlier benchmarks do not raise it
//   base_MB        the resident memory just before the call: the process
//                  with the store's application open
//   answer_MB      the size of the answer's JSON text
//   rows, observed, sample, analyzable
//                  what the answer found: a list's entries, a matrix's
//                  observed hands, the statistics' sample, the hands the
//                  analysis can take
//
// VELTRAXIN_BENCH_HANDS sets the number of hands (default 81,920) for a
// quick run; the folder keeps 100 files while there are that many hands.
//
// Figures (RelWithDebInfo, 8-core machine at rest, 81,920 hands, a 296 MB
// hand_json column; time, time over the SQLite read, peak resident memory):
//
//   command                         every hand decoded into    scanned in batches,
//                                   one list, then walked      decoded side by side
//   SQLite read of hand_json          380 ms                     438 ms
//   list_imported_hands              6.76 s  17.7x   924 MB     1.97 s  4.4x   347 MB
//   classify_analyzable_hands        4.75 s  12.5x   539 MB     0.91 s  2.1x    43 MB
//   list_hero_aliases                3.87 s  10.2x   537 MB     0.72 s  1.6x    41 MB
//   get_hero_matrix                  3.88 s  10.2x   500 MB     0.71 s  1.6x    41 MB
//   get_hero_combo_occurrences       3.91 s  10.3x   537 MB     0.77 s  1.8x    42 MB
//   get_villain_matrix               3.96 s  10.4x   500 MB     0.72 s  1.6x    41 MB
//   get_villain_combo_occurrences    3.87 s  10.2x   500 MB     0.71 s  1.6x    41 MB
//   refresh_villain_stats            3.97 s  10.5x   500 MB     0.69 s  1.6x    41 MB
//   import_hand_history_folder      23.2 s  3,527 hands/s      19.4 s  4,220 hands/s
//                                   1,082 MB                   647 MB (answer 296 MB,
//                                                              written as it goes)
//
// At 40,960 hands the list takes 0.89 s (SQLite's read 169 ms): its time
// grows with the history, not faster.
//
// The list reserves its answer for the hands alone, from their count and the
// mean length of a sample of their JSON, with an eighth to spare: 334 MB for
// the 296 MB answer, where it used to reserve the whole 490 MB database file
// (which a store with solve data makes gigabytes). Its figures stay as they
// were: 1.91 s against 1.94 s, 4.7-5.5x the read against 5.2-6.0x, 348 MB at
// its peak against 348 MB (medians of three runs each, on a shared machine).
//
// That reserve is bounded by the database's pages, which hold every hand's
// JSON, and by the sample's typical hand (its mean, at most twice its median),
// and an answer that outgrows it grows by half its room at a time,
// never by a projection from the hands listed so far. Here the projection
// is below the file and the answer never grows, so the figures stay as they
// were: 2.54 s against 2.53 s, 350-358 MB at its peak against 355-360 MB
// (medians and ranges of three runs each, on a machine busy with builds).
//
// The scan's batches end at 64 rows or past a megabyte of JSON, and each run
// of its pipeline reads 16 MB and drains before the next one reads: what it
// holds in flight is bounded in bytes, not only in hands. Here the figures
// stay within noise: the list 1.11 s (1.05-1.11) against 1.29 s (1.27-1.52),
// 4.0-4.4x the read, 348 MB at its peak against 356 MB; the seven scans
// 2.0-4.0x the read at 43-47 MB against 2.0-4.3x at 40-54 MB (three runs
// each, alternated, on a machine busy with builds). A store of 20 hands of
// 5 MB among 10,700 short ones, a 130 MB answer, lists in 289-299 MB with
// the long hands listed first and 281-282 MB listed last, where it took 385
// and 481-483 MB.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <fmt/format.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/call.h"
#include "app/command_table.h"
#include "app/startup.h"
#include "commands/hands.h"
#include "core/events.h"
#include "core/log.h"
#include "core/worker_threads.h"
#include "hand_history/decision_points.h"
#include "json/record.h"
#include "persistence/db.h"
#include "solver/evaluator.h"
#include "villains/combo_occurrences.h"
#include "villains/villain_matrix.h"
#include "villains/villain_profile.h"

#include "solver_bench_support.h"

namespace {

using namespace veltraxin;
namespace fs = std::filesystem;

constexpr int kDefaultHands = 81'920;
constexpr int kFiles = 100;
constexpr int kRegularsPerRoom = 150;
constexpr int kCasualsPerRoom = 4'000;
constexpr std::string_view kStarsHero = "NorthernGrind";
constexpr std::string_view kWinamaxHero = "nordgrind";
constexpr std::string_view kComboLabel = "AKo";

int stored_hand_count() {
  if (const char* text = std::getenv("VELTRAXIN_BENCH_HANDS")) {
    const int hands = std::atoi(text);
    if (hands > 0) return hands;
  }
  return kDefaultHands;
}

// ---- Cards and hand strength

std::string card_text(int index) {
  static constexpr std::string_view kRanks = "23456789TJQKA";
  static constexpr std::string_view kSuits = "cdhs";
  return {kRanks[static_cast<std::size_t>(index / 4)], kSuits[static_cast<std::size_t>(index % 4)]};
}

std::string cards_text(std::span<const int> cards) {
  std::string text;
  for (int card : cards) {
    if (!text.empty()) text += ' ';
    text += card_text(card);
  }
  return text;
}

const char* rank_name(unsigned rank) {
  static constexpr std::array<const char*, 15> kNames{"",     "",     "Two",   "Three", "Four",
                                                      "Five", "Six",  "Seven", "Eight", "Nine",
                                                      "Ten",  "Jack", "Queen", "King",  "Ace"};
  return kNames[rank < 15 ? rank : 0];
}

std::string rank_plural(unsigned rank) {
  return rank == 6 ? "Sixes" : std::string(rank_name(rank)) + "s";
}

unsigned tie_rank(std::uint64_t strength, int which) {
  return static_cast<unsigned>((strength >> (48 - 4 * which)) & 0xF);
}

// How each client names a shown hand ("a pair of Kings", "One pair : Kings").
std::string strength_words(std::uint64_t strength, bool stars) {
  const unsigned r1 = tie_rank(strength, 0);
  const unsigned r2 = tie_rank(strength, 1);
  const unsigned low = r1 == 5 ? 14 : r1 - 4;
  switch (solver::category_of(strength)) {
    case solver::HandCategory::HighCard:
      return stars ? fmt::format("high card {}", rank_name(r1))
                   : fmt::format("High card : {}", rank_name(r1));
    case solver::HandCategory::OnePair:
      return stars ? fmt::format("a pair of {}", rank_plural(r1))
                   : fmt::format("One pair : {}", rank_plural(r1));
    case solver::HandCategory::TwoPair:
      return stars ? fmt::format("two pair, {} and {}", rank_plural(r1), rank_plural(r2))
                   : fmt::format("Two pairs : {} and {}", rank_plural(r1), rank_plural(r2));
    case solver::HandCategory::ThreeOfAKind:
      return stars ? fmt::format("three of a kind, {}", rank_plural(r1))
                   : fmt::format("Three of a kind : {}", rank_plural(r1));
    case solver::HandCategory::Straight:
      return stars ? fmt::format("a straight, {} to {}", rank_name(low), rank_name(r1))
                   : fmt::format("Straight : {} high", rank_name(r1));
    case solver::HandCategory::Flush:
      return stars ? fmt::format("a flush, {} high", rank_name(r1))
                   : fmt::format("Flush : {} high", rank_name(r1));
    case solver::HandCategory::FullHouse:
      return stars ? fmt::format("a full house, {} full of {}", rank_plural(r1), rank_plural(r2))
                   : fmt::format("Full house : {} over {}", rank_plural(r1), rank_plural(r2));
    case solver::HandCategory::FourOfAKind:
      return stars ? fmt::format("four of a kind, {}", rank_plural(r1))
                   : fmt::format("Four of a kind : {}", rank_plural(r1));
    case solver::HandCategory::StraightFlush:
      return stars ? fmt::format("a straight flush, {} to {}", rank_name(low), rank_name(r1))
                   : fmt::format("Straight flush : {} high", rank_name(r1));
  }
  return "high card";
}

// Bill Chen's quick score of two hole cards: the higher card's points
// (ace 10, king 8, queen 7, jack 6, else half the rank), doubled for a pair,
// two more when suited, less for the gap between them.
double chen_score(const std::array<int, 2>& hole) {
  const int high = std::max(hole[0] / 4, hole[1] / 4) + 2;
  const int low = std::min(hole[0] / 4, hole[1] / 4) + 2;
  static constexpr std::array<double, 15> kPoints{0, 0,   1, 1.5, 2, 2.5, 3, 3.5,
                                                  4, 4.5, 5, 6,   7, 8,   10};
  double score = kPoints[static_cast<std::size_t>(high)];
  if (high == low) return std::max(5.0, score * 2);
  if (hole[0] % 4 == hole[1] % 4) score += 2;
  const int gap = high - low - 1;
  static constexpr std::array<double, 5> kGapCost{0, 1, 2, 4, 5};
  score -= kGapCost[static_cast<std::size_t>(std::min(gap, 4))];
  if (gap <= 1 && high < 12) score += 1;
  return std::ceil(score);
}

// ---- One hand, dealt and played out, room-neutral

enum class Verb { Fold, Check, Call, Bet, Raise };

struct Act {
  int player = 0;
  Verb verb = Verb::Fold;
  long amount = 0;  // a call's or bet's chips, a raise's increment over the bet faced
  long to = 0;      // a raise's street total
  bool all_in = false;
};

struct Post {
  int player = 0;
  enum Kind { Ante, SmallBlind, BigBlind } kind = Ante;
  long amount = 0;
  bool all_in = false;
};

struct SeatedPlayer {
  int seat = 0;
  std::string name;
  long stack = 0;
};

struct PlayedHand {
  std::vector<SeatedPlayer> players;  // in seat order
  int button = 0;                     // index into players
  int hero = 0;
  std::vector<std::array<int, 2>> hole;
  std::vector<int> board;  // the cards dealt, 0, 3, 4 or 5
  std::vector<Post> posts;
  std::vector<std::vector<Act>> streets;  // preflop first; a street with no betting is empty
  int uncalled_player = -1;
  int uncalled_street = 0;
  long uncalled_amount = 0;
  bool showdown = false;
  std::vector<int> shown;   // in the order they show
  std::vector<int> mucked;  // losers who mucked at the show down
  std::vector<std::uint64_t> strength;
  std::vector<long> won;
  std::vector<int> folded_on;  // street index, -1 when still in at the end
  std::vector<bool> voluntary;
  long total_pot = 0;
  long rake = 0;

  int offset(int player) const {
    const int n = static_cast<int>(players.size());
    return (player - button + n) % n;
  }
};

// Deals one hand and plays it out: preflop by the cards and the seat (opens,
// limps, three- and four-bets, all-ins), after the flop by plain frequencies
// (continuation bets, calls, raises, folds). Bets never exceed the shortest
// stack still in the hand, so there are no side pots to split.
class HandDealer {
 public:
  HandDealer(std::mt19937_64& rng, long small_blind, long big_blind, long ante, long rake_cap)
      : rng_(rng), sb_(small_blind), bb_(big_blind), ante_(ante), rake_cap_(rake_cap) {}

  PlayedHand deal(std::vector<SeatedPlayer> players, int button, int hero) {
    h_ = PlayedHand{};
    n_ = static_cast<int>(players.size());
    h_.players = std::move(players);
    h_.button = button;
    h_.hero = hero;
    remaining_.assign(n_, 0);
    committed_.assign(n_, 0);
    street_bet_.assign(n_, 0);
    h_.folded_on.assign(n_, -1);
    h_.voluntary.assign(n_, false);
    h_.won.assign(n_, 0);
    h_.strength.assign(n_, 0);
    for (int p = 0; p < n_; ++p) remaining_[p] = h_.players[p].stack;

    std::array<int, 52> deck;
    std::iota(deck.begin(), deck.end(), 0);
    std::shuffle(deck.begin(), deck.end(), rng_);
    std::size_t next = 0;
    for (int p = 0; p < n_; ++p) h_.hole.push_back({deck[next++], deck[next++]});
    std::array<int, 5> board{};
    for (int& card : board) card = deck[next++];

    post_blinds();
    aggressor_ = -1;
    for (int street = 0; street < 4; ++street) {
      if (street > 0) {
        const std::size_t shown_cards = street == 1 ? 3 : static_cast<std::size_t>(street + 2);
        h_.board.assign(board.begin(), board.begin() + static_cast<long>(shown_cards));
      }
      h_.streets.emplace_back();
      if (street == 0 || can_bet()) betting_round(street);
      if (live() == 1) break;
    }
    settle();
    return std::move(h_);
  }

 private:
  double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_); }

  int live() const {
    int count = 0;
    for (int p = 0; p < n_; ++p) count += h_.folded_on[p] < 0;
    return count;
  }

  // Betting goes on while nobody still in is all-in.
  bool can_bet() const {
    for (int p = 0; p < n_; ++p) {
      if (h_.folded_on[p] < 0 && remaining_[p] == 0) return false;
    }
    return live() >= 2;
  }

  void put(int p, long chips) {
    remaining_[p] -= chips;
    committed_[p] += chips;
  }

  void post_blinds() {
    if (ante_ > 0) {
      for (int p = 0; p < n_; ++p) {
        const long chips = std::min(ante_, remaining_[p]);
        put(p, chips);
        h_.posts.push_back({p, Post::Ante, chips, remaining_[p] == 0});
      }
    }
    const int small = (h_.button + 1) % n_;
    const int big = (h_.button + 2) % n_;
    for (auto [p, kind, blind] :
         {std::tuple{small, Post::SmallBlind, sb_}, std::tuple{big, Post::BigBlind, bb_}}) {
      const long chips = std::min(blind, remaining_[p]);
      put(p, chips);
      street_bet_[p] = chips;
      h_.posts.push_back({p, kind, chips, remaining_[p] == 0});
    }
  }

  // The largest street total anyone still in can match.
  long street_cap() const {
    long cap = -1;
    for (int p = 0; p < n_; ++p) {
      if (h_.folded_on[p] >= 0) continue;
      const long most = remaining_[p] + street_bet_[p];
      cap = cap < 0 ? most : std::min(cap, most);
    }
    return cap;
  }

  bool round_done(long level, const std::vector<bool>& acted) const {
    for (int p = 0; p < n_; ++p) {
      if (h_.folded_on[p] >= 0 || remaining_[p] == 0) continue;
      if (!acted[p] || street_bet_[p] != level) return false;
    }
    return true;
  }

  // The least Chen score a player opens with, by seat: widest on the button.
  double open_threshold(int offset) const {
    if (offset == 0) return 5.0;       // button
    if (offset == 1) return 6.0;       // small blind
    if (offset == n_ - 1) return 6.5;  // cut-off
    if (offset == n_ - 2) return 7.5;
    return 8.0;
  }

  void betting_round(int street) {
    std::fill(street_bet_.begin(), street_bet_.end(), 0);
    if (street == 0) {
      for (const Post& post : h_.posts) {
        if (post.kind != Post::Ante) street_bet_[post.player] += post.amount;
      }
    }
    long level = street == 0 ? bb_ : 0;
    long last_raise = bb_;
    int raises = street == 0 ? 1 : 0;
    int limpers = 0;
    std::vector<bool> acted(n_, false);
    const int first = street == 0 ? (h_.button + 3) % n_ : (h_.button + 1) % n_;
    for (int i = first, turns = 0; turns < 20 * n_; i = (i + 1) % n_, ++turns) {
      if (live() < 2 || round_done(level, acted)) break;
      if (h_.folded_on[i] >= 0 || remaining_[i] == 0) continue;
      if (acted[i] && street_bet_[i] == level) continue;
      const long wanted = street == 0 ? preflop_target(i, level, raises, limpers)
                                      : postflop_target(i, street, level, raises);
      act(street, i, wanted, level, last_raise, raises);
      if (street == 0 && raises == 1 && h_.streets[0].back().verb == Verb::Call) ++limpers;
      acted[i] = true;
    }
    if (live() == 1) return_uncalled(street);
  }

  // The street total the player wants to reach: 0 folds or checks, the
  // current level calls, anything above raises.
  // Preflop play follows the cards, so that what is shown at a show down
  // looks like a range: strong classes open, three-bet and get all in, and a
  // few hands stray from the plan.
  long preflop_target(int p, long level, int raises, int limpers) {
    const int offset = h_.offset(p);
    const double score = chen_score(h_.hole[static_cast<std::size_t>(p)]);
    const double u = uniform();
    const long to_call = level - street_bet_[p];
    if (raises == 1) {
      if (to_call == 0) return score >= 10.0 || u < 0.04 ? level * 4 : level;  // the big blind
      if (score >= open_threshold(offset) || u < 0.03) {
        return bb_ * (ante_ > 0 ? 22 : 25) / 10 + bb_ * limpers;
      }
      if (score >= 5.0 && u < (offset == 1 ? 0.5 : 0.15)) return level;  // a limp
      return 0;
    }
    if (raises == 2) {
      if (score >= 10.0 || u < 0.04) return level * (offset <= 2 ? 35 : 30) / 10;
      return score >= (offset == 2 ? 5.0 : 7.0) ? level : 0;
    }
    if (raises == 3) {
      if (score >= 12.0 || u < 0.02) return level * 23 / 10;
      return score >= 9.0 ? level : 0;
    }
    if (score >= 14.0) return street_cap();
    return score >= 11.0 ? level : 0;
  }

  long postflop_target(int p, int street, long level, int raises) {
    const double u = uniform();
    long pot = 0;
    for (int q = 0; q < n_; ++q) pot += committed_[q];
    if (level == street_bet_[p]) {
      const double bet = p == aggressor_ ? (street == 1 ? 0.62 : 0.45) : 0.28;
      if (u >= bet) return level;
      static constexpr std::array<int, 5> kPercent{33, 50, 66, 75, 100};
      return std::max(bb_, pot * kPercent[rng_() % kPercent.size()] / 100);
    }
    if (raises < 3 && u < 0.08) return level * 3;
    return u < (street == 3 ? 0.48 : 0.57) ? level : 0;
  }

  void act(int street, int p, long wanted, long& level, long& last_raise, int& raises) {
    Act a;
    a.player = p;
    const long cap = street_cap();
    if (wanted > level && cap > level && raises < 5) {
      long to = std::min(cap, std::max(wanted, level + last_raise));
      a.verb = level == 0 ? Verb::Bet : Verb::Raise;
      a.amount = a.verb == Verb::Bet ? to : to - level;
      a.to = to;
      last_raise = std::max(last_raise, to - level);
      put(p, to - street_bet_[p]);
      street_bet_[p] = to;
      level = to;
      ++raises;
      aggressor_ = p;
      h_.voluntary[p] = true;
    } else if (wanted >= level && level > street_bet_[p]) {
      a.verb = Verb::Call;
      a.amount = std::min(level - street_bet_[p], remaining_[p]);
      put(p, a.amount);
      street_bet_[p] += a.amount;
      h_.voluntary[p] = true;
    } else if (level == street_bet_[p]) {
      a.verb = Verb::Check;
    } else {
      a.verb = Verb::Fold;
      h_.folded_on[p] = street;
    }
    a.all_in = a.verb != Verb::Fold && a.verb != Verb::Check && remaining_[p] == 0;
    h_.streets[static_cast<std::size_t>(street)].push_back(a);
  }

  // The last bettor's chips nobody matched come back to him.
  void return_uncalled(int street) {
    int winner = 0;
    while (h_.folded_on[winner] >= 0) ++winner;
    long others = 0;
    for (int p = 0; p < n_; ++p) {
      if (p != winner) others = std::max(others, street_bet_[p]);
    }
    if (street_bet_[winner] <= others) return;
    const long back = street_bet_[winner] - others;
    committed_[winner] -= back;
    remaining_[winner] += back;
    h_.uncalled_player = winner;
    h_.uncalled_street = street;
    h_.uncalled_amount = back;
  }

  void settle() {
    for (int p = 0; p < n_; ++p) h_.total_pot += committed_[p];
    if (!h_.board.empty() && rake_cap_ > 0) {
      h_.rake = std::min(rake_cap_, h_.total_pot * 5 / 100);
    }
    const long prize = h_.total_pot - h_.rake;
    if (live() == 1) {
      int winner = 0;
      while (h_.folded_on[winner] >= 0) ++winner;
      h_.won[winner] = prize;
      return;
    }
    h_.showdown = true;
    std::uint64_t best = 0;
    std::vector<int> winners;
    for (int k = 0; k < n_; ++k) {
      // The last aggressor shows first, then round the table.
      const int p = aggressor_ >= 0 ? (aggressor_ + k) % n_ : (h_.button + 1 + k) % n_;
      if (h_.folded_on[p] >= 0) continue;
      std::uint64_t mask = 0;
      for (int card : h_.hole[p]) mask |= std::uint64_t{1} << card;
      for (int card : h_.board) mask |= std::uint64_t{1} << card;
      h_.strength[p] = solver::evaluate_card_mask(mask);
      if (h_.strength[p] > best) {
        best = h_.strength[p];
        winners = {p};
      } else if (h_.strength[p] == best) {
        winners.push_back(p);
      }
      const bool beaten = !h_.shown.empty() && h_.strength[p] < best;
      if (beaten && uniform() < 0.25) {
        h_.mucked.push_back(p);
      } else {
        h_.shown.push_back(p);
      }
    }
    const long share = prize / static_cast<long>(winners.size());
    for (std::size_t w = 0; w < winners.size(); ++w) {
      h_.won[winners[w]] = share + (w == 0 ? prize - share * static_cast<long>(winners.size()) : 0);
    }
  }

  std::mt19937_64& rng_;
  long sb_;
  long bb_;
  long ante_;
  long rake_cap_;
  int n_ = 0;
  int aggressor_ = -1;
  PlayedHand h_;
  std::vector<long> remaining_;
  std::vector<long> committed_;
  std::vector<long> street_bet_;
};

// ---- The two clients' text

struct HandHeading {
  bool stars = true;
  bool tournament = false;
  std::string hand_id;  // as the header writes it after '#'
  std::time_t played_at = 0;
  std::string table;
  int max_seats = 6;
  long small_blind = 0;
  long big_blind = 0;
  long ante = 0;
  int level = 1;
  std::string tournament_id;
  std::string tournament_name;
};

std::string date_text(std::time_t t) {
  std::tm parts{};
  gmtime_r(&t, &parts);
  return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02}", parts.tm_year + 1900, parts.tm_mon + 1,
                     parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

std::string roman(int value) {
  static constexpr std::array<std::pair<int, const char*>, 7> kDigits{
      {{50, "L"}, {40, "XL"}, {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"}}};
  std::string text;
  for (auto [amount, letters] : kDigits) {
    for (; value >= amount; value -= amount) text += letters;
  }
  return text;
}

class HandWriter {
 public:
  HandWriter(const HandHeading& heading, const PlayedHand& hand) : g_(heading), h_(hand) {}

  std::string text() {
    heading();
    for (const SeatedPlayer& player : h_.players) {
      out_ += g_.stars ? fmt::format("Seat {}: {} ({} in chips)\n", player.seat, player.name,
                                     money(player.stack))
                       : fmt::format("Seat {}: {} ({})\n", player.seat, player.name,
                                     money(player.stack));
    }
    if (!g_.stars) out_ += "*** ANTE/BLINDS ***\n";
    for (const Post& post : h_.posts) posting(post);
    if (g_.stars) out_ += "*** HOLE CARDS ***\n";
    out_ += fmt::format("Dealt to {} [{}]\n", name(h_.hero), cards_text(h_.hole[h_.hero]));
    if (!g_.stars) out_ += "*** PRE-FLOP ***\n";
    for (std::size_t street = 0; street < h_.streets.size(); ++street) {
      if (street > 0) street_heading(street);
      for (const Act& a : h_.streets[street]) action(a);
      if (g_.stars && h_.uncalled_player >= 0 && h_.uncalled_street == static_cast<int>(street)) {
        out_ += fmt::format("Uncalled bet ({}) returned to {}\n", money(h_.uncalled_amount),
                            name(h_.uncalled_player));
      }
    }
    show_down();
    for (int p = 0; p < static_cast<int>(h_.players.size()); ++p) {
      if (h_.won[static_cast<std::size_t>(p)] > 0) {
        out_ += fmt::format("{} collected {} from pot\n", name(p),
                            money(h_.won[static_cast<std::size_t>(p)]));
      }
    }
    summary();
    return std::move(out_);
  }

 private:
  const std::string& name(int p) const { return h_.players[static_cast<std::size_t>(p)].name; }

  std::string money(long units) const {
    if (g_.tournament) return std::to_string(units);
    if (g_.stars) return fmt::format("${}.{:02}", units / 100, units % 100);
    if (units % 100 == 0) return fmt::format("{}\u20ac", units / 100);
    return fmt::format("{}.{:02}\u20ac", units / 100, units % 100);
  }

  void heading() {
    const std::string when = date_text(g_.played_at);
    if (g_.stars && g_.tournament) {
      out_ += fmt::format(
          "PokerStars Hand #{}: Tournament #{}, $10+$1 USD Hold'em No Limit - Level {} ({}/{}) - "
          "{} ET\n",
          g_.hand_id, g_.tournament_id, roman(g_.level), g_.small_blind, g_.big_blind, when);
    } else if (g_.stars) {
      out_ += fmt::format("PokerStars Hand #{}: Hold'em No Limit ({}/{} USD) - {} ET\n", g_.hand_id,
                          money(g_.small_blind), money(g_.big_blind), when);
    } else if (g_.tournament) {
      const std::string blinds =
          g_.ante > 0 ? fmt::format("{}/{}/{}", g_.ante, g_.small_blind, g_.big_blind)
                      : fmt::format("{}/{}", g_.small_blind, g_.big_blind);
      out_ += fmt::format(
          "Winamax Poker - Tournament \"{}\" buyIn: 9\u20ac + 1\u20ac level: {} - HandId: #{} - "
          "Holdem no limit ({}) - {} UTC\n",
          g_.tournament_name, g_.level, g_.hand_id, blinds, when);
    } else {
      out_ +=
          fmt::format("Winamax Poker - CashGame - HandId: #{} - Holdem no limit ({}/{}) - {} UTC\n",
                      g_.hand_id, money(g_.small_blind), money(g_.big_blind), when);
    }
    const int button_seat = h_.players[static_cast<std::size_t>(h_.button)].seat;
    out_ += g_.stars ? fmt::format("Table '{}' {}-max Seat #{} is the button\n", g_.table,
                                   g_.max_seats, button_seat)
                     : fmt::format("Table: '{}' {}-max (real money) Seat #{} is the button\n",
                                   g_.table, g_.max_seats, button_seat);
  }

  std::string all_in(bool yes) const { return yes ? " and is all-in" : ""; }

  void posting(const Post& post) {
    const std::string sep = g_.stars ? ": " : " ";
    static constexpr std::array<std::string_view, 3> kStars{"the ante", "small blind", "big blind"};
    static constexpr std::array<std::string_view, 3> kWinamax{"ante", "small blind", "big blind"};
    const auto what = (g_.stars ? kStars : kWinamax)[static_cast<std::size_t>(post.kind)];
    out_ += fmt::format("{}{}posts {} {}{}\n", name(post.player), sep, what, money(post.amount),
                        all_in(post.all_in));
  }

  void street_heading(std::size_t street) {
    static constexpr std::array<std::string_view, 4> kNames{"", "FLOP", "TURN", "RIVER"};
    const std::size_t before = street == 1 ? 0 : street + 1;
    if (street == 1) {
      out_ += fmt::format("*** FLOP *** [{}]\n", cards_text(std::span(h_.board).first(3)));
      return;
    }
    out_ += fmt::format("*** {} *** [{}]{}[{}]\n", kNames[street],
                        cards_text(std::span(h_.board).first(before)), g_.stars ? " " : "",
                        card_text(h_.board[before]));
  }

  void action(const Act& a) {
    const std::string sep = g_.stars ? ": " : " ";
    std::string what;
    switch (a.verb) {
      case Verb::Fold:
        what = "folds";
        break;
      case Verb::Check:
        what = "checks";
        break;
      case Verb::Call:
        what = "calls " + money(a.amount);
        break;
      case Verb::Bet:
        what = "bets " + money(a.amount);
        break;
      case Verb::Raise:
        what = fmt::format("raises {} to {}", money(a.amount), money(a.to));
        break;
    }
    out_ += fmt::format("{}{}{}{}\n", name(a.player), sep, what, all_in(a.all_in));
  }

  std::string shown_words(int p) const {
    return strength_words(h_.strength[static_cast<std::size_t>(p)], g_.stars);
  }

  void show_down() {
    if (!h_.showdown) return;
    out_ += "*** SHOW DOWN ***\n";
    for (int p : h_.shown) {
      out_ += fmt::format("{}{}shows [{}] ({})\n", name(p), g_.stars ? ": " : " ",
                          cards_text(h_.hole[static_cast<std::size_t>(p)]), shown_words(p));
    }
    if (g_.stars) {
      for (int p : h_.mucked) out_ += fmt::format("{}: mucks hand\n", name(p));
    }
  }

  std::string position_words(int p) const {
    const int offset = h_.offset(p);
    if (offset == 0) return " (button)";
    if (offset == 1) return " (small blind)";
    if (offset == 2) return " (big blind)";
    return "";
  }

  void summary() {
    out_ += "*** SUMMARY ***\n";
    if (g_.stars) {
      out_ += fmt::format("Total pot {} | Rake {}\n", money(h_.total_pot),
                          g_.tournament ? "0" : money(h_.rake));
      if (!h_.board.empty()) out_ += fmt::format("Board [{}]\n", cards_text(h_.board));
    } else {
      out_ += fmt::format("Total pot {} | {}\n", money(h_.total_pot),
                          h_.rake > 0 ? "Rake " + money(h_.rake) : "No rake");
      if (!h_.board.empty()) out_ += fmt::format("Board: [{}]\n", cards_text(h_.board));
    }
    static constexpr std::array<std::string_view, 4> kStreets{"before Flop", "on the Flop",
                                                              "on the Turn", "on the River"};
    for (int p = 0; p < static_cast<int>(h_.players.size()); ++p) {
      const auto index = static_cast<std::size_t>(p);
      const bool shown = std::find(h_.shown.begin(), h_.shown.end(), p) != h_.shown.end();
      const bool mucked = std::find(h_.mucked.begin(), h_.mucked.end(), p) != h_.mucked.end();
      std::string line =
          fmt::format("Seat {}: {}{}", h_.players[index].seat, name(p), position_words(p));
      if (shown && h_.won[index] > 0) {
        line += fmt::format(" showed [{}] and won {} with {}", cards_text(h_.hole[index]),
                            g_.stars ? "(" + money(h_.won[index]) + ")" : money(h_.won[index]),
                            shown_words(p));
      } else if (shown) {
        line += fmt::format(" showed [{}] and lost with {}", cards_text(h_.hole[index]),
                            shown_words(p));
      } else if (h_.won[index] > 0) {
        line += g_.stars ? fmt::format(" collected ({})", money(h_.won[index]))
                         : fmt::format(" won {}", money(h_.won[index]));
      } else if (!g_.stars) {
        continue;  // Winamax lists only the players who won or showed
      } else if (mucked) {
        line += fmt::format(" mucked [{}]", cards_text(h_.hole[index]));
      } else if (h_.folded_on[index] >= 0) {
        line +=
            fmt::format(" folded {}{}", kStreets[static_cast<std::size_t>(h_.folded_on[index])],
                        h_.folded_on[index] == 0 && !h_.voluntary[index] ? " (didn't bet)" : "");
      }
      out_ += line + '\n';
    }
    out_ += '\n';
  }

  const HandHeading& g_;
  const PlayedHand& h_;
  std::string out_;
};

// ---- A player's history: one file per table session

struct PlayerPools {
  std::vector<std::string> regulars;
  std::vector<std::string> casuals;
};

PlayerPools stars_pools() {
  static constexpr std::array<std::string_view, 20> kFirst{
      "River", "Nit",  "Donk",  "Ace",    "Shark", "Fold", "Value", "Check", "Turbo",  "Grind",
      "Bluff", "Tilt", "Stack", "Button", "Limp",  "Punt", "Snap",  "Hero",  "Cooler", "Flop"};
  static constexpr std::array<std::string_view, 10> kSecond{
      "Rat", "King", "Master", "Hunter", "Bot", "Lord", "Wizard", "Machine", "Monk", "Baron"};
  PlayerPools pools;
  for (int i = 0; i < kRegularsPerRoom; ++i) {
    pools.regulars.push_back(fmt::format("{}{}", kFirst[static_cast<std::size_t>(i % 20)],
                                         kSecond[static_cast<std::size_t>(i / 20)]));
  }
  for (int i = 0; i < kCasualsPerRoom; ++i)
    pools.casuals.push_back(fmt::format("player{}x", 1000 + i));
  return pools;
}

PlayerPools winamax_pools() {
  static constexpr std::array<std::string_view, 15> kFirst{
      "kolibri",  "lemouss",  "papillon", "tonton", "zinzin",  "brochet", "marmotte", "pingouin",
      "flambeur", "gavroche", "renard",   "loup",   "corbeau", "hibou",   "castor"};
  PlayerPools pools;
  for (int i = 0; i < kRegularsPerRoom; ++i) {
    pools.regulars.push_back(
        fmt::format("{}.{}", kFirst[static_cast<std::size_t>(i % 15)], 70 + i / 15));
  }
  for (int i = 0; i < kCasualsPerRoom; ++i)
    pools.casuals.push_back(fmt::format("joueur_{}", 500 + i));
  return pools;
}

// Writes the folder of client files; returns the number of hands written.
class HistoryWriter {
 public:
  explicit HistoryWriter(int hands) : hands_(hands), rng_(51) {
    std::vector<double> weights;
    for (int r = 0; r < kRegularsPerRoom; ++r) weights.push_back(1.0 / (r + 12));
    regular_pick_ = std::discrete_distribution<int>(weights.begin(), weights.end());
  }

  Status write(const fs::path& folder) {
    std::error_code made;
    fs::create_directories(folder, made);
    if (made) return make_error(fmt::format("cannot make {}: {}", folder.string(), made.message()));
    const int files = std::min(kFiles, hands_);
    int first = 0;
    for (int f = 0; f < files; ++f) {
      const int count = hands_ / files + (f < hands_ % files ? 1 : 0);
      VX_CHECK(write_session(folder, f, first, count));
      first += count;
    }
    return {};
  }

 private:
  std::string draw_player(bool stars, bool tournament, const std::vector<std::string>& seated) {
    const PlayerPools& pools = stars ? stars_ : winamax_;
    for (;;) {
      const bool casual =
          std::uniform_real_distribution<double>(0, 1)(rng_) < (tournament ? 0.5 : 0.2);
      const std::string& name = casual
                                    ? pools.casuals[rng_() % pools.casuals.size()]
                                    : pools.regulars[static_cast<std::size_t>(regular_pick_(rng_))];
      if (std::find(seated.begin(), seated.end(), name) == seated.end()) return name;
    }
  }

  // The blinds of a cash table, or of a tournament's level (one every 40
  // hands), and the stacks in big blinds that are dealt there.
  struct Stakes {
    int level = 1;
    long small_blind = 25;
    long big_blind = 50;
    long ante = 0;
    long rake_cap = 300;  // a cash pot's rake: 5 % up to this
    long depth_low = 40;
    long depth_high = 150;
  };

  static Stakes stakes_of(bool tournament, int file, int hand_in_session) {
    Stakes stakes;
    if (tournament) {
      static constexpr std::array<long, 14> kBigBlinds{20,  30,  40,  60,  80,  100, 120,
                                                       160, 200, 240, 300, 400, 500, 600};
      stakes.level = 1 + std::min(hand_in_session / 40, 13);
      stakes.big_blind = kBigBlinds[static_cast<std::size_t>(stakes.level - 1)];
      stakes.small_blind = stakes.big_blind / 2;
      stakes.ante = stakes.level >= 4 ? stakes.big_blind / 8 : 0;
      stakes.rake_cap = 0;
      stakes.depth_low = 12;
      stakes.depth_high = 90;
    } else if (file % 4 == 0) {
      stakes.small_blind = 50;
      stakes.big_blind = 100;
    }
    return stakes;
  }

  static std::string table_name(const HandHeading& g, int file) {
    static constexpr std::array<std::string_view, 8> kStarsTables{
        "Aludra", "Bellatrix", "Canopus", "Deneb", "Eltanin", "Fomalhaut", "Gienah", "Hadar"};
    static constexpr std::array<std::string_view, 8> kWinamaxTables{
        "Nice", "Lisbon", "Bordeaux", "Lyon", "Rennes", "Nantes", "Lille", "Marseille"};
    const auto name = static_cast<std::size_t>(file % 8);
    if (g.tournament && g.stars) return fmt::format("{} {}", g.tournament_id, 1 + file % 40);
    if (g.tournament)
      return fmt::format("{}({})#{:03}", g.tournament_name, g.tournament_id, file % 40);
    if (g.stars) return fmt::format("{} {}", kStarsTables[name], roman(1 + file % 12));
    return fmt::format("{} {:02}", kWinamaxTables[name], 1 + file % 30);
  }

  // The players sitting in `seats` with this hand's stacks, in seat order.
  std::vector<SeatedPlayer> seat_players(const std::vector<std::string>& seats,
                                         const Stakes& stakes, bool tournament) {
    std::vector<SeatedPlayer> players;
    for (std::size_t s = 0; s < seats.size(); ++s) {
      if (seats[s].empty()) continue;
      const auto spread = static_cast<unsigned long>(stakes.depth_high - stakes.depth_low);
      long stack = stakes.big_blind * (stakes.depth_low + static_cast<long>(rng_() % spread));
      if (!tournament) stack += static_cast<long>(rng_() % 100);
      players.push_back({static_cast<int>(s) + 1, seats[s], stack});
    }
    return players;
  }

  static int index_of_seat(const std::vector<SeatedPlayer>& players, int seat) {
    for (std::size_t p = 0; p < players.size(); ++p) {
      if (players[p].seat == seat) return static_cast<int>(p);
    }
    return 0;
  }

  // One table session: a cash table or one tournament's table, the hero in
  // the same seat throughout, the others coming and going.
  Status write_session(const fs::path& folder, int file, int first_hand, int count) {
    HandHeading g;
    g.stars = file % 2 == 0;
    g.tournament = (file / 2) % 3 == 2;
    g.max_seats = g.stars && g.tournament ? 9 : 6;
    g.tournament_id = std::to_string(3'400'000'000LL + file * 7919);
    g.tournament_name = "Monster Stack";
    g.table = table_name(g, file);
    const int hero_seat = 1 + file % g.max_seats;
    std::vector<std::string> seats(static_cast<std::size_t>(g.max_seats));
    for (int s = 1; s <= g.max_seats; ++s) {
      seats[static_cast<std::size_t>(s - 1)] =
          s == hero_seat ? std::string(g.stars ? kStarsHero : kWinamaxHero)
                         : draw_player(g.stars, g.tournament, seats);
    }
    // Sessions three days apart from 2024-01-02, hands a minute or two apart.
    std::time_t clock = 1'704'200'000 + static_cast<std::time_t>(file) * 3 * 86'400;
    int button_seat = 1;
    const fs::path path =
        folder / fmt::format("{}_{}_{:03}.txt", g.stars ? "pokerstars" : "winamax",
                             g.tournament ? "tournament" : "cash", file);
    std::ofstream out(path, std::ios::binary);
    for (int k = 0; k < count; ++k) {
      clock += 40 + static_cast<std::time_t>(rng_() % 80);
      turn_over(seats, hero_seat, g.stars, g.tournament);
      button_seat = next_occupied(seats, button_seat);
      const Stakes stakes = stakes_of(g.tournament, file, k);
      g.level = stakes.level;
      g.small_blind = stakes.small_blind;
      g.big_blind = stakes.big_blind;
      g.ante = stakes.ante;
      g.played_at = clock;
      const std::string table_id =
          g.tournament ? g.tournament_id : std::to_string(5'100'000 + file);
      g.hand_id = g.stars ? std::to_string(250'000'000'000LL + first_hand + k)
                          : fmt::format("{}-{}-{}", table_id, k + 1, clock);
      std::vector<SeatedPlayer> players = seat_players(seats, stakes, g.tournament);
      const int button = index_of_seat(players, button_seat);
      const int hero = index_of_seat(players, hero_seat);
      HandDealer dealer(rng_, stakes.small_blind, stakes.big_blind, stakes.ante, stakes.rake_cap);
      out << HandWriter(g, dealer.deal(std::move(players), button, hero)).text() << '\n';
    }
    out.close();
    if (!out) return make_error(fmt::format("cannot write {}", path.string()));
    return {};
  }

  static int next_occupied(const std::vector<std::string>& seats, int seat) {
    const int size = static_cast<int>(seats.size());
    for (int step = 1; step <= size; ++step) {
      const int candidate = (seat - 1 + step) % size + 1;
      if (!seats[static_cast<std::size_t>(candidate - 1)].empty()) return candidate;
    }
    return seat;
  }

  // Now and then a player leaves and the seat stays empty or someone new
  // sits down; a table keeps at least four players.
  void turn_over(std::vector<std::string>& seats, int hero_seat, bool stars, bool tournament) {
    if (rng_() % 100 >= 5) return;
    const auto seat = static_cast<std::size_t>(rng_() % seats.size());
    if (static_cast<int>(seat) + 1 == hero_seat) return;
    const auto seated =
        std::count_if(seats.begin(), seats.end(), [](const std::string& s) { return !s.empty(); });
    if (!seats[seat].empty() && seated > 4 && rng_() % 3 == 0) {
      seats[seat].clear();
    } else {
      seats[seat] = draw_player(stars, tournament, seats);
    }
  }

  int hands_;
  std::mt19937_64 rng_;
  std::discrete_distribution<int> regular_pick_;
  PlayerPools stars_ = stars_pools();
  PlayerPools winamax_ = winamax_pools();
};

// ---- Memory of the process

double megabytes(std::size_t bytes) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// ---- The application over one database file

class NullEventSink : public EventSink {
 public:
  Status emit(std::string_view, std::string_view) override { return {}; }
};

class BenchApp {
 public:
  explicit BenchApp(const fs::path& database_file)
      : app_(std::make_shared<NullEventSink>(), std::make_shared<WorkerThreads>()) {
    app::StartupHooks hooks = app::default_startup_hooks();
    hooks.init_database = [database_file] {
      auto database = std::make_shared<persistence::Database>();
      if (auto opened = database->open(database_file); !opened) {
        std::fprintf(stderr, "cannot open %s: %s\n", database_file.c_str(),
                     opened.error().message.c_str());
      }
      return database;
    };
    hooks.plexon_url_environment = [] { return std::optional<std::string>{}; };
    state_ = app::start_up(hooks);
    table_ = std::make_unique<app::CommandTable>(state_, app_);
  }
  ~BenchApp() { app_.workers()->wait_idle(); }

  bool ready() const { return state_.database && state_.database->is_open(); }
  persistence::Database& database() { return *state_.database; }

  app::Answer call(const std::string& name, std::string body) {
    std::promise<app::Answer> answered;
    auto answer = answered.get_future();
    app::invoke_or_reject(*table_, name, app::CallPayload{false, std::move(body)},
                          [&answered](app::Answer a) { answered.set_value(std::move(a)); });
    return answer.get();
  }

 private:
  AppHandle app_;
  app::SharedState state_;
  std::unique_ptr<app::CommandTable> table_;
};

// ---- The store, built once

fs::path scratch_root() {
  return fs::temp_directory_path() / fmt::format("veltraxin-history-bench-{}", ::getpid());
}

struct HistoryStore {
  fs::path root;
  fs::path folder;
  fs::path database_file;
  int hands = 0;
  std::unique_ptr<BenchApp> app;
  std::int64_t villain_id = 0;
  std::string villain_alias;
  std::uint32_t villain_hands = 0;
  std::string error;  // why the store could not be made; empty when it stands

  ~HistoryStore() {
    app.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

void build_store(HistoryStore& store) {
  store.root = scratch_root();
  store.folder = store.root / "hands";
  store.database_file = store.root / "history.db";
  store.hands = stored_hand_count();
  fs::remove_all(store.root);
  if (auto written = HistoryWriter(store.hands).write(store.folder); !written) {
    store.error = written.error().message;
    return;
  }
  store.app = std::make_unique<BenchApp>(store.database_file);
  if (!store.app->ready()) {
    store.error = "the database could not be opened";
    return;
  }
  const auto started = std::chrono::steady_clock::now();
  {
    auto summary =
        commands::import_hand_history_folder(store.app->database(), store.folder.string());
    if (!summary) {
      store.error = summary.error().message;
      return;
    }
    if (!summary->failures.empty()) {
      store.error = fmt::format("{} hands failed to import, the first: {}",
                                summary->failures.size(), summary->failures.front().error);
      return;
    }
    if (summary->imported.size() != static_cast<std::size_t>(store.hands)) {
      store.error = fmt::format("{} of {} hands imported", summary->imported.size(), store.hands);
      return;
    }
  }
  malloc_trim(0);
  std::fprintf(stderr, "store of %d hands imported in %.1f s\n", store.hands,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());

  // The list keeps at most 5,000 villains, the latest seen first: asking for
  // the regulars alone keeps the busiest among them.
  const app::Answer profiles =
      store.app->call("list_villain_profiles",
                      fmt::format(R"({{"filter":{{"include_anonymous":false,"min_hands":{}}}}})",
                                  std::max(1, store.hands / 100)));
  if (!profiles.ok) {
    store.error = "list_villain_profiles: " + profiles.error;
    return;
  }
  auto rows = json::from_text<std::vector<villains::VillainSummary>>(profiles.json);
  if (!rows || rows->empty()) {
    store.error = rows ? "no villain was recorded" : rows.error().message;
    return;
  }
  const auto busiest = std::max_element(
      rows->begin(), rows->end(),
      [](const auto& a, const auto& b) { return a.hands_observed < b.hands_observed; });
  store.villain_id = busiest->id;
  store.villain_alias = busiest->alias;
  store.villain_hands = busiest->hands_observed;
  std::fprintf(stderr, "villain %s (id %lld) in %u hands\n", store.villain_alias.c_str(),
               static_cast<long long>(store.villain_id), store.villain_hands);
}

HistoryStore& history_store() {
  static HistoryStore store;
  static const bool built = (build_store(store), true);
  (void)built;
  return store;
}

// ---- The yardstick

struct ColumnRead {
  std::size_t rows = 0;
  std::size_t bytes = 0;
  std::string error;
};

ColumnRead read_every_hand_json(const fs::path& database_file) {
  ColumnRead read;
  sqlite3* connection = nullptr;
  if (sqlite3_open_v2(database_file.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    read.error = connection ? sqlite3_errmsg(connection) : "cannot open the database";
    sqlite3_close(connection);
    return read;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(connection,
                         "SELECT hand_json FROM imported_hands ORDER BY played_at DESC, "
                         "created_at DESC",
                         -1, &statement, nullptr) != SQLITE_OK) {
    read.error = sqlite3_errmsg(connection);
    sqlite3_close(connection);
    return read;
  }
  std::uint64_t checksum = 0;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(statement, 0);
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, 0));
    for (std::size_t i = 0; i < size; ++i) checksum += text[i];
    ++read.rows;
    read.bytes += size;
  }
  if (step != SQLITE_DONE) read.error = sqlite3_errmsg(connection);
  benchmark::DoNotOptimize(checksum);
  sqlite3_finalize(statement);
  sqlite3_close(connection);
  return read;
}

double g_yardstick_seconds = 0.0;

double yardstick_seconds(const HistoryStore& store) {
  if (g_yardstick_seconds > 0.0) return g_yardstick_seconds;
  constexpr int kRuns = 3;
  const auto started = std::chrono::steady_clock::now();
  for (int run = 0; run < kRuns; ++run) (void)read_every_hand_json(store.database_file);
  g_yardstick_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / kRuns;
  return g_yardstick_seconds;
}

void BM_SqliteReadHandJson(benchmark::State& state) {
  HistoryStore& store = history_store();
  if (!store.error.empty()) {
    state.SkipWithError(store.error.c_str());
    return;
  }
  double seconds = 0.0;
  ColumnRead read;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    read = read_every_hand_json(store.database_file);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!read.error.empty() || read.rows != static_cast<std::size_t>(store.hands)) {
      state.SkipWithError(read.error.empty() ? "a row is missing" : read.error.c_str());
      return;
    }
  }
  g_yardstick_seconds = seconds / static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(read.rows);
  state.counters["column_MB"] = megabytes(read.bytes);
  state.counters["hand_json_KB"] =
      static_cast<double>(read.bytes) / static_cast<double>(read.rows) / 1024.0;
}
BENCHMARK(BM_SqliteReadHandJson)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The commands

// What an answer found, shown beside its figures so that a run over a store
// that finds nothing stands out: a count read from the answer, under the
// counter's name.
struct Tally {
  const char* counter = nullptr;  // none: the answer is not counted
  std::function<Result<double>(const std::string&)> count;
};

// The entries of a listing too large to read again: every entry holds `key`
// once, at its top level.
Tally entries_with_key(std::string key) {
  return {
      "rows", [quoted = fmt::format("\"{}\":", key)](const std::string& json) -> Result<double> {
        double entries = 0;
        for (auto at = json.find(quoted); at != std::string::npos; at = json.find(quoted, at + 1)) {
          ++entries;
        }
        return entries;
      }};
}

template <class T>
Tally read_back(const char* counter, double (*count)(const T&)) {
  return {counter, [count](const std::string& json) -> Result<double> {
            VX_TRY(T value, json::from_text<T>(json));
            return count(value);
          }};
}

// Times `name` called with `body`.
void time_command(benchmark::State& state, BenchApp& app, const std::string& name,
                  const std::string& body, const Tally& tally, double yardstick) {
  double seconds = 0.0;
  double peak = 0.0;
  double base = 0.0;
  bool peak_known = true;
  std::size_t answer_bytes = 0;
  double found = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    peak_known = peak_known && bench::reset_peak_rss();
    base = std::max(base, bench::status_mib("VmRSS:").value_or(0.0));
    state.ResumeTiming();

    const auto started = std::chrono::steady_clock::now();
    app::Answer answer = app.call(name, body);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    state.PauseTiming();
    if (peak_known) {
      const auto high = bench::status_mib("VmHWM:");
      peak_known = high.has_value();
      peak = std::max(peak, high.value_or(0.0));
    }
    Result<double> counted = answer.ok ? Result<double>(0.0) : make_error(answer.error);
    if (counted && tally.count) counted = tally.count(answer.json);
    if (!counted) {
      state.SkipWithError((name + ": " + counted.error().message).c_str());
      state.ResumeTiming();
      return;
    }
    found = *counted;
    answer_bytes = answer.json.size();
    answer = app::Answer{};
    state.ResumeTiming();
  }
  const double mean = seconds / static_cast<double>(state.iterations());
  state.counters["x_sqlite_read"] = mean / yardstick;
  state.counters["answer_MB"] = megabytes(answer_bytes);
  if (tally.counter != nullptr) state.counters[tally.counter] = found;
  if (peak_known) {
    state.counters["peak_MB"] = peak;
    state.counters["base_MB"] = base;
  }
}

std::string hero_body(std::string_view extra) {
  return fmt::format(R"({{"heroAlias":{}{}}})", app::json_string_literal(kStarsHero), extra);
}

double list_size(const auto& list) {
  return static_cast<double>(list.size());
}

double matrix_observed(const villains::VillainMatrix& matrix) {
  return matrix.observed_count;
}

double analyzable(const hand_history::AnalyzableHands& hands) {
  return static_cast<double>(hands.comparator.size() + hands.icm.size());
}

double sample_size(const villains::VillainStats& stats) {
  return stats.sample_size;
}

enum class Command {
  ListImportedHands,
  ClassifyAnalyzableHands,
  ListHeroAliases,
  GetHeroMatrix,
  GetHeroComboOccurrences,
  GetVillainMatrix,
  GetVillainComboOccurrences,
  RefreshVillainStats,
};

void BM_HistoryCommand(benchmark::State& state, Command command) {
  HistoryStore& store = history_store();
  if (!store.error.empty()) {
    state.SkipWithError(store.error.c_str());
    return;
  }
  using Occurrences = std::vector<villains::ComboOccurrence>;
  const double yardstick = yardstick_seconds(store);
  const std::string combo = app::json_string_literal(kComboLabel);
  const std::string villain = std::to_string(store.villain_id);
  BenchApp& app = *store.app;
  switch (command) {
    case Command::ListImportedHands:
      return time_command(state, app, "list_imported_hands", "{}",
                          entries_with_key("parser_version"), yardstick);
    case Command::ClassifyAnalyzableHands:
      return time_command(state, app, "classify_analyzable_hands", "{}",
                          read_back("analyzable", analyzable), yardstick);
    case Command::ListHeroAliases:
      return time_command(state, app, "list_hero_aliases", "{}",
                          read_back("rows", list_size<std::vector<villains::HeroAlias>>),
                          yardstick);
    case Command::GetHeroMatrix:
      return time_command(state, app, "get_hero_matrix", hero_body(R"(,"scenario":"Open")"),
                          read_back("observed", matrix_observed), yardstick);
    case Command::GetHeroComboOccurrences:
      return time_command(state, app, "get_hero_combo_occurrences",
                          hero_body(fmt::format(R"(,"comboLabel":{})", combo)),
                          read_back("rows", list_size<Occurrences>), yardstick);
    case Command::GetVillainMatrix:
      return time_command(state, app, "get_villain_matrix",
                          fmt::format(R"({{"villainId":{},"scenario":"Open"}})", villain),
                          read_back("observed", matrix_observed), yardstick);
    case Command::GetVillainComboOccurrences:
      return time_command(state, app, "get_villain_combo_occurrences",
                          fmt::format(R"({{"villainId":{},"comboLabel":{}}})", villain, combo),
                          read_back("rows", list_size<Occurrences>), yardstick);
    case Command::RefreshVillainStats:
      return time_command(state, app, "refresh_villain_stats",
                          fmt::format(R"({{"id":{}}})", villain), read_back("sample", sample_size),
                          yardstick);
  }
}

#define HISTORY_COMMAND(label, command, iterations)             \
  BENCHMARK_CAPTURE(BM_HistoryCommand, label, Command::command) \
      ->Iterations(iterations)                                  \
      ->Unit(benchmark::kMillisecond)                           \
      ->UseRealTime()

HISTORY_COMMAND(list_imported_hands, ListImportedHands, 2);
HISTORY_COMMAND(classify_analyzable_hands, ClassifyAnalyzableHands, 3);
HISTORY_COMMAND(list_hero_aliases, ListHeroAliases, 3);
HISTORY_COMMAND(get_hero_matrix, GetHeroMatrix, 3);
HISTORY_COMMAND(get_hero_combo_occurrences, GetHeroComboOccurrences, 3);
HISTORY_COMMAND(get_villain_matrix, GetVillainMatrix, 3);
HISTORY_COMMAND(get_villain_combo_occurrences, GetVillainComboOccurrences, 3);
HISTORY_COMMAND(refresh_villain_stats, RefreshVillainStats, 3);

// The whole folder into a fresh database, as a first import of a player's
// history: every hand is new.
void BM_ImportHandHistoryFolder(benchmark::State& state) {
  HistoryStore& store = history_store();
  if (!store.error.empty()) {
    state.SkipWithError(store.error.c_str());
    return;
  }
  const double yardstick = yardstick_seconds(store);
  const std::string body =
      fmt::format(R"({{"path":{}}})", app::json_string_literal(store.folder.string()));
  int run = 0;
  double seconds = 0.0;
  double peak = 0.0;
  bool peak_known = true;
  std::size_t answer_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path file = store.root / fmt::format("import-{}.db", run++);
    auto app = std::make_unique<BenchApp>(file);
    if (!app->ready()) {
      state.SkipWithError("the fresh database could not be opened");
      state.ResumeTiming();
      return;
    }
    peak_known = peak_known && bench::reset_peak_rss();
    state.ResumeTiming();

    const auto started = std::chrono::steady_clock::now();
    app::Answer answer = app->call("import_hand_history_folder", body);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    state.PauseTiming();
    if (peak_known) {
      const auto high = bench::status_mib("VmHWM:");
      peak_known = high.has_value();
      peak = std::max(peak, high.value_or(0.0));
    }
    if (!answer.ok) {
      state.SkipWithError(("import_hand_history_folder: " + answer.error).c_str());
      state.ResumeTiming();
      return;
    }
    answer_bytes = answer.json.size();
    answer = app::Answer{};
    app.reset();
    const ColumnRead stored = read_every_hand_json(file);
    std::error_code ignored;
    fs::remove(file, ignored);
    if (stored.rows != static_cast<std::size_t>(store.hands)) {
      state.SkipWithError(fmt::format("{} of {} hands stored", stored.rows, store.hands).c_str());
      state.ResumeTiming();
      return;
    }
    state.ResumeTiming();
  }
  const double mean = seconds / static_cast<double>(state.iterations());
  state.counters["hands_per_second"] = static_cast<double>(store.hands) / mean;
  state.counters["x_sqlite_read"] = mean / yardstick;
  state.counters["answer_MB"] = megabytes(answer_bytes);
  if (peak_known) state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_ImportHandHistoryFolder)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return veltraxin::bench::run_quiet_benchmarks(argc, argv);
}
