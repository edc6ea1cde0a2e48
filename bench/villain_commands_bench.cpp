// The opponent commands that read every stored hand: refresh_villain_stats
// and get_villain_matrix over 10,000 stored six-handed hands. Each call
// loads and decodes all hands from the database and makes one pass over
// them, so the figure covers the store read, the JSON decoding and the scan.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "commands/villains.h"
#include "persistence/db.h"
#include "persistence/imported_hand_store.h"
#include "persistence/stored_timestamp.h"
#include "persistence/villain_store.h"

namespace {

using namespace veltraxin;
using hand_history::ActionStreet;
using hand_history::ImportedAction;
using hand_history::ImportedHand;

// This count is also the sample size that BM_RefreshVillainStats requires.
constexpr int kHands = 10'000;
// Entry s sits in seat s+1. "Villain" is the name whose sighting the store records.
const char* const kSeats[6] = {"Hero", "Villain", "p3", "p4", "p5", "p6"};
const char* const kPositions[6] = {"UTG", "HJ", "CO", "BTN", "SB", "BB"};

ImportedAction act(const std::string& player, const char* verb, double amount) {
  ImportedAction a;
  a.player_name = player;
  a.action = verb;
  a.amount = amount;
  // std::to_string prints six decimals, so the line reads, for example, "Villain: raise
  // $0.060000".
  a.raw = player + ": " + verb + " $" + std::to_string(amount);
  return a;
}

std::string card(std::mt19937_64& rng) {
  static const char ranks[] = "23456789TJQKA";
  static const char suits[] = "cdhs";
  // The rank and suit are drawn independently. The moduli stay below each array's length, so the
  // terminating null is never picked.
  return {ranks[rng() % 13], suits[rng() % 4]};
}

// A plausible six-handed hand: a raise, a call or two, and a flop, turn and
// river played out between the first two players in.
ImportedHand make_hand(int n, std::mt19937_64& rng) {
  ImportedHand hand;
  hand.id = "bench-" + std::to_string(n);
  hand.room = hand_history::PokerRoom::PokerStars;
  hand.hand_id = std::to_string(200000 + n);
  hand.hero_name = "Hero";
  hand.game_type = hand_history::ImportedGameType::Cash;
  hand.stakes = "$0.01/$0.02";
  // Hand n is dated n minutes after the base time, so hand 10 falls 600 s later and no two hands
  // share a date.
  hand.date = *persistence::parse_rfc3339("2024-01-01T00:00:00Z") + std::chrono::seconds(n * 60);
  hand.table_name = "Bench Table";
  // Positions shift with n. For n = 1, seat 0 gets "HJ" and seat 5 gets "UTG".
  const int rotate = n % 6;
  for (int s = 0; s < 6; ++s) {
    hand.players.push_back({static_cast<std::uint8_t>(s + 1), kSeats[s]});
    hand.positions.push_back({kSeats[s], kPositions[(s + rotate) % 6]});
    // Stacks run from 1.00 to 3.99.
    hand.stacks.push_back({kSeats[s], 1.0 + static_cast<double>(rng() % 300) / 100.0});
  }
  hand.blinds = {0.01, 0.02, std::string("USD")};
  hand.hero_cards = {card(rng), card(rng)};
  std::vector<ImportedAction> preflop;
  const int opener = static_cast<int>(rng() % 6);
  // The opener raises. Each of the next two players stays in half the time, raising on a quarter
  // of those. Everyone else folds.
  for (int k = 0; k < 6; ++k) {
    const std::string player = kSeats[(opener + k) % 6];
    if (k == 0) {
      preflop.push_back(act(player, "raise", 0.06));
    } else if (k < 3 && rng() % 2 == 0) {
      preflop.push_back(act(player, rng() % 4 == 0 ? "raise" : "call", 0.06));
    } else {
      preflop.push_back(act(player, "fold", 0.0));
    }
  }
  hand.actions_by_street.push_back({ActionStreet::Preflop, preflop});
  const std::string a = kSeats[opener];
  // `a` is the opener and `b` the next seat. After the flop, `b` acts first on every street.
  const std::string b = kSeats[(opener + 1) % 6];
  hand.actions_by_street.push_back(
      {ActionStreet::Flop, {act(b, "check", 0), act(a, "bet", 0.08), act(b, "call", 0.08)}});
  hand.actions_by_street.push_back({ActionStreet::Turn, {act(b, "check", 0), act(a, "check", 0)}});
  hand.actions_by_street.push_back(
      {ActionStreet::River, {act(b, "bet", 0.2), act(a, rng() % 2 ? "call" : "fold", 0.2)}});
  hand.board = {card(rng), card(rng), card(rng), card(rng), card(rng)};
  // About one hand in three gets a showdown that shows both players' cards.
  if (rng() % 3 == 0) {
    hand.showdown.emplace();
    hand.showdown->shown_hole_cards.push_back({a, {card(rng), card(rng)}});
    hand.showdown->shown_hole_cards.push_back({b, {card(rng), card(rng)}});
    hand.showdown->summary_lines.push_back(a + " showed and won ($0.60)");
  }
  hand.result.hero_net = 0.0;
  hand.result.total_pot = 0.62;
  hand.raw_text = std::string(1200, 'x');  // a stored hand keeps its whole text
  hand.parser_version = "pokerstars-txt/v2";
  return hand;
}

// Holds the seeded database and the villain's id for the whole run. It is made once through
// store().
struct Store {
  std::filesystem::path folder;
  persistence::Database db;
  std::int64_t villain_id = 0;

  Store() {
    folder = std::filesystem::temp_directory_path() / "veltraxin-villain-bench";
    // Clears anything left from an earlier run in the same fixed folder before the new file is
    // created.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    (void)db.open(folder / "veltraxin.db");
    (void)db.with_connection([](sqlite3* c) -> Status {
      // The journal is kept in memory and syncing is turned off, which only speeds up seeding the
      // hands.
      sqlite3_exec(c, "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;", nullptr, nullptr,
                   nullptr);
      return {};
    });
    (void)persistence::run_migrations(db);
    std::mt19937_64 rng(3);
    // Save results are ignored here. A hand that did not save would show up later as a sample size
    // below kHands, and the benchmark would report an error.
    for (int n = 0; n < kHands; ++n) (void)persistence::save_imported_hand(db, make_hand(n, rng));
    // Takes the id returned by the sighting upsert for "Villain". Both commands read that id.
    villain_id = *persistence::upsert_villain_sighting(db, "pokerstars", "Villain",
                                                       "2024-01-01T00:00:00Z", 0);
  }
  // Since the Store is a function-local static, the folder is removed at program exit.
  ~Store() { std::filesystem::remove_all(folder); }
};

Store& store() {
  // Seeded on the first call, which comes before the first timed loop, so the 10,000 inserts are
  // never timed.
  static Store s;
  return s;
}

void BM_RefreshVillainStats(benchmark::State& state) {
  Store& s = store();
  for (auto _ : state) {
    auto stats = commands::refresh_villain_stats(s.db, s.villain_id);
    // The stats must exist and cover every stored hand. Any other count marks the run as an error
    // rather than timing a partial read.
    if (!stats.ok() || !*stats || (*stats)->sample_size != kHands) state.SkipWithError("bad stats");
    benchmark::DoNotOptimize(stats);
  }
}
BENCHMARK(BM_RefreshVillainStats)->Unit(benchmark::kMillisecond);

void BM_GetVillainMatrix(benchmark::State& state) {
  Store& s = store();
  for (auto _ : state) {
    // Asks for the open scenario with no optional filter, which still loads and scans every stored
    // hand.
    auto matrix = commands::get_villain_matrix(s.db, s.villain_id, std::nullopt,
                                               villains::PreflopScenario::Open);
    // A missing matrix marks the run as an error.
    if (!matrix.ok() || !*matrix) state.SkipWithError("no matrix");
    benchmark::DoNotOptimize(matrix);
  }
}
BENCHMARK(BM_GetVillainMatrix)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
