// Hand-history parsing: session texts of many hands through the parser
// registry, as an import reads a file. Reported as hands per second.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "hand_history/parser_registry.h"

namespace {

using namespace veltraxin::hand_history;

// A six-handed cash hand to the river with a showdown, as the client writes it.
std::string pokerstars_hand(int number) {
  // Adding 200000 to the number gives each hand in the session a distinct id. The trailing blank
  // lines separate this hand from the next one in the concatenated text.
  return "PokerStars Hand #" + std::to_string(200000 + number) +
         ": Hold'em No Limit ($0.05/$0.10 USD) - 2024/01/15 20:30:00 ET\n"
         "Table 'Alpha II' 6-max Seat #1 is the button\n"
         "Seat 1: Hero ($10.00 in chips)\n"
         "Seat 2: Villain One ($12.40 in chips)\n"
         "Seat 3: Keltu :D ($9.15 in chips)\n"
         "Seat 4: Dora ($10.00 in chips)\n"
         "Seat 5: Evan ($20.00 in chips)\n"
         "Seat 6: Fritz ($7.35 in chips)\n"
         "Villain One: posts small blind $0.05\n"
         "Keltu :D: posts big blind $0.10\n"
         "*** HOLE CARDS ***\n"
         "Dealt to Hero [Ah Kd]\n"
         "Dora: folds\n"
         "Evan: folds\n"
         "Fritz: folds\n"
         "Hero: raises $0.20 to $0.30\n"
         "Villain One: folds\n"
         "Keltu :D: calls $0.20\n"
         "*** FLOP *** [2c 7h Ts]\n"
         "Keltu :D: checks\n"
         "Hero: bets $0.40\n"
         "Keltu :D: calls $0.40\n"
         "*** TURN *** [2c 7h Ts] [3d]\n"
         "Keltu :D: checks\n"
         "Hero: checks\n"
         "*** RIVER *** [2c 7h Ts 3d] [9s]\n"
         "Keltu :D: bets $1\n"
         "Hero: calls $1\n"
         "*** SHOW DOWN ***\n"
         "Keltu :D: shows [Tc Td] (three of a kind, Tens)\n"
         "Hero: mucks hand\n"
         "Keltu :D collected $3.32 from pot\n"
         "*** SUMMARY ***\n"
         "Total pot $3.45 | Rake $0.13\n"
         "Board [2c 7h Ts 3d 9s]\n"
         "Seat 1: Hero (button) mucked [Ah Kd]\n"
         "Seat 2: Villain One (small blind) folded before Flop\n"
         "Seat 3: Keltu :D (big blind) showed [Tc Td] and won ($3.32) with three of a kind, Tens\n"
         "Seat 4: Dora folded before Flop (didn't bet)\n"
         "Seat 5: Evan folded before Flop (didn't bet)\n"
         "Seat 6: Fritz folded before Flop (didn't bet)\n\n\n";
}

// Builds a three-handed tournament hand that ends on the flop with no show down. The number sits
// in the middle of the HandId, so every hand in a session has its own id.
std::string winamax_hand(int number) {
  return "Winamax Poker - Tournament \"Hold'em Sunday\" buyIn: 9\xE2\x82\xAC + 1\xE2\x82\xAC "
         "level: 6 "
         "- HandId: #2271234567-" +
         std::to_string(number) +
         "-1700000000 - Holdem no limit (25/100/200) - 2024/01/15 20:30:00 UTC\n"
         "Table: 'Hold'em Sunday(123703551)#07' 6-max (real money) Seat #1 is the button\n"
         "Seat 1: Hero (15000, 5\xE2\x82\xAC bounty)\n"
         "Seat 2: Villain (9000, 5\xE2\x82\xAC bounty)\n"
         "Seat 3: Keltu :D (22000, 5\xE2\x82\xAC bounty)\n"
         "*** ANTE/BLINDS ***\n"
         "Hero posts ante 25\n"
         "Villain posts ante 25\n"
         "Keltu :D posts ante 25\n"
         "Villain posts small blind 100\n"
         "Keltu :D posts big blind 200\n"
         "Dealt to Hero [Ah Kd]\n"
         "*** PRE-FLOP ***\n"
         "Hero raises 300 to 500\n"
         "Villain folds\n"
         "Keltu :D calls 300\n"
         "*** FLOP *** [2c 7h Ts]\n"
         "Keltu :D checks\n"
         "Hero bets 600\n"
         "Keltu :D folds\n"
         "Hero collected 2175 from pot\n"
         "*** SUMMARY ***\n"
         "Total pot 2175 | No rake\n"
         "Board: [2c 7h Ts]\n"
         "Seat 1: Hero (button) won 2175\n\n";
}

// The hand builder is a template argument, so each room gets its own benchmark function while
// sharing this body.
template <std::string (*kHand)(int)>
void parse_session(benchmark::State& state) {
  // This is the Arg given at registration: 500 hands per session here.
  const int hands = static_cast<int>(state.range(0));
  std::string text;
  // The session text is concatenated once, before the timed loop, so building the string is never
  // measured.
  for (int i = 0; i < hands; ++i) text += kHand(i);
  // The registry is also built outside the loop, so each iteration times only the parse of the
  // whole text.
  const ParserRegistry registry = build_parser_registry();
  for (auto _ : state) {
    auto parsed = parse_with_registered_parsers(registry, text);
    // The parse must succeed and yield exactly as many hands as were written. For example, with
    // 500 written, 499 or 501 parsed hands (a hand lost or split) skips the benchmark instead of
    // reporting a rate.
    if (!parsed.ok() || parsed->hands.size() != static_cast<std::size_t>(hands)) {
      state.SkipWithError("the session did not parse whole");
      // The loop is left right after SkipWithError so no further iterations run.
      break;
    }
    // Passing the hands' data pointer stops the compiler from discarding the parse result.
    benchmark::DoNotOptimize(parsed->hands.data());
  }
  // kIsRate divides the value by elapsed time. For example, 500 hands × 20 iterations in 1 s
  // reports 10,000 hands/s.
  state.counters["hands/s"] =
      benchmark::Counter(static_cast<double>(hands) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// Each room is timed over the same session length of 500 hands.
BENCHMARK(parse_session<pokerstars_hand>)->Name("pokerstars_session")->Arg(500);
BENCHMARK(parse_session<winamax_hand>)->Name("winamax_session")->Arg(500);

}  // namespace

// The benchmark library supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
