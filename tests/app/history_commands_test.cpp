// The commands that read the whole stored history, called through the command
// table, against the answer the plain functions give over every stored hand
// read back in list order. However a command narrows or speeds up its read,
// its answer must stay byte for byte the one of that full read, and a stored
// hand that does not decode must fail it as it fails the full read.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/command_call.h"
#include "hand_history/decision_points.h"
#include "hand_history/imported_hand.h"
#include "json/text_reader.h"
#include "json/timestamp.h"
#include "json/writer.h"
#include "persistence/imported_hand_store.h"
#include "persistence/row_queries.h"
#include "persistence/statement.h"
#include "persistence/stored_timestamp.h"
#include "persistence/villain_store.h"
#include "support/app_fixture.h"
#include "support/pokerstars_hands.h"
#include "support/winamax_hands.h"
#include "villains/combo_occurrences.h"
#include "villains/hero_aliases.h"
#include "villains/villain_matrix.h"
#include "villains/villain_stats.h"

namespace veltraxin::app {
namespace {

using hand_history::ImportedHand;
using HandsRead = Result<std::vector<ImportedHand>>;
using villains::PreflopScenario;

// Oskar, the hero's second name, squeezes a PokerStars pot in which "Hero"
// sits as an opponent and shows AKo: a hand of the alias "Hero" that is not
// his as hero.
constexpr std::string_view kOskarSqueezesHero =
    "PokerStars Hand #501: Hold'em No Limit ($0.05/$0.10 USD) - 2024/01/16 21:00:00 ET\n"
    "Table 'Gamma' 6-max Seat #1 is the button\n"
    "Seat 1: Mid ($10 in chips)\n"
    "Seat 2: Hero ($10 in chips)\n"
    "Seat 3: Oskar ($10 in chips)\n"
    "Hero: posts small blind $0.05\n"
    "Oskar: posts big blind $0.10\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Oskar [Qs Qh]\n"
    "Mid: raises $0.20 to $0.30\n"
    "Hero: calls $0.25\n"
    "Oskar: raises $0.90 to $1.20\n"
    "Mid: folds\n"
    "Hero: calls $0.90\n"
    "*** FLOP *** [8c 5d 2h]\n"
    "Hero: checks\n"
    "Oskar: bets $1.50\n"
    "Hero: calls $1.50\n"
    "*** TURN *** [8c 5d 2h] [Js]\n"
    "Hero: checks\n"
    "Oskar: checks\n"
    "*** RIVER *** [8c 5d 2h Js] [4c]\n"
    "Hero: checks\n"
    "Oskar: checks\n"
    "*** SHOW DOWN ***\n"
    "Oskar: shows [Qs Qh] (a pair of Queens)\n"
    "Hero: shows [Ac Kh] (high card Ace)\n"
    "Oskar collected $5.70 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $5.70 | Rake $0\n"
    "Board [8c 5d 2h Js 4c]\n"
    "Seat 1: Mid (button) folded before Flop\n"
    "Seat 2: Hero (small blind) showed [Ac Kh] and lost with high card Ace\n"
    "Seat 3: Oskar (big blind) showed [Qs Qh] and won ($5.70) with a pair of Queens";

// An anonymous table, played at the same instant as #501: its opponents go
// into the pooled anonymous villain, one of them showing down.
constexpr std::string_view kAnonymousTable =
    "PokerStars Hand #502: Hold'em No Limit ($0.05/$0.10 USD) - 2024/01/16 21:00:00 ET\n"
    "Table 'Zoom 1' 6-max Seat #2 is the button\n"
    "Seat 1: Player8812 ($10 in chips)\n"
    "Seat 2: Hero ($10 in chips)\n"
    "Seat 3: Player9031 ($10 in chips)\n"
    "Player9031: posts small blind $0.05\n"
    "Player8812: posts big blind $0.10\n"
    "*** HOLE CARDS ***\n"
    "Dealt to Hero [Kh Ks]\n"
    "Hero: raises $0.20 to $0.30\n"
    "Player9031: folds\n"
    "Player8812: raises $0.80 to $1.10\n"
    "Hero: raises $2.20 to $3.30\n"
    "Player8812: calls $2.20\n"
    "*** FLOP *** [Tc 6d 3s]\n"
    "Player8812: checks\n"
    "Hero: bets $2\n"
    "Player8812: calls $2\n"
    "*** TURN *** [Tc 6d 3s] [7h]\n"
    "Player8812: checks\n"
    "Hero: checks\n"
    "*** RIVER *** [Tc 6d 3s 7h] [2d]\n"
    "Player8812: checks\n"
    "Hero: checks\n"
    "*** SHOW DOWN ***\n"
    "Hero: shows [Kh Ks] (a pair of Kings)\n"
    "Player8812: shows [Qd Qc] (a pair of Queens)\n"
    "Hero collected $10.65 from pot\n"
    "*** SUMMARY ***\n"
    "Total pot $10.65 | Rake $0\n"
    "Board [Tc 6d 3s 7h 2d]\n"
    "Seat 1: Player8812 (big blind) showed [Qd Qc] and lost with a pair of Queens\n"
    "Seat 2: Hero (button) showed [Kh Ks] and won ($10.65) with a pair of Kings";

// Oskar at Winamax, at the same instant as the fixture's second Winamax hand:
// Villain shows Kings again, so his KK hands span both rooms and tie in time.
constexpr std::string_view kOskarAtWinamax =
    "Winamax Poker - CashGame - HandId: #7654321-3-1700000200 - Holdem no limit "
    "(0.05\u20ac/0.10\u20ac) - 2024/01/15 20:32:00 UTC\n"
    "Table: 'Lyon 02' 6-max (real money) Seat #1 is the button\n"
    "Seat 1: Other (10\u20ac)\n"
    "Seat 2: Oskar (10\u20ac)\n"
    "Seat 3: Villain (10\u20ac)\n"
    "*** ANTE/BLINDS ***\n"
    "Oskar posts small blind 0.05\u20ac\n"
    "Villain posts big blind 0.10\u20ac\n"
    "Dealt to Oskar [Jh Jd]\n"
    "*** PRE-FLOP ***\n"
    "Other calls 0.10\u20ac\n"
    "Oskar raises 0.40\u20ac to 0.50\u20ac\n"
    "Villain calls 0.40\u20ac\n"
    "Other folds\n"
    "*** FLOP *** [9c 4d 2s]\n"
    "Oskar bets 0.60\u20ac\n"
    "Villain calls 0.60\u20ac\n"
    "*** TURN *** [9c 4d 2s][Qh]\n"
    "Oskar checks\n"
    "Villain checks\n"
    "*** RIVER *** [9c 4d 2s Qh][3c]\n"
    "Oskar checks\n"
    "Villain checks\n"
    "*** SHOW DOWN ***\n"
    "Villain shows [Kc Kh] (One pair : Kings)\n"
    "Oskar shows [Jh Jd] (One pair : Jacks)\n"
    "Villain collected 2.30\u20ac from pot\n"
    "*** SUMMARY ***\n"
    "Total pot 2.30\u20ac | No rake\n"
    "Board: [9c 4d 2s Qh 3c]\n"
    "Seat 3: Villain (big blind) showed [Kc Kh] and won 2.30\u20ac with One pair : Kings";

constexpr std::string_view kW1 = "1234567-10-1700000000";
constexpr std::string_view kW2 = "1234567-11-1700000100";
constexpr std::string_view kW3 = "2271234567-5-1700000000";
constexpr std::string_view kOskarW = "7654321-3-1700000200";

std::string json_string(std::string_view text) {
  std::string out;
  json::write_string(out, text);
  return out;
}

std::string stored_time(std::string_view rfc3339) {
  return persistence::format_stored_timestamp(json::parse_rfc3339(rfc3339).value());
}

// Runs one statement with bound values; answers the number of rows changed.
std::int64_t run_sql(persistence::Database& db, std::string_view sql,
                     const std::vector<persistence::SqlValue>& values) {
  auto changed = db.with_connection([&](sqlite3* connection) -> Result<std::int64_t> {
    VX_TRY(persistence::Statement statement, persistence::Statement::prepare(connection, sql));
    VX_CHECK(statement.bind_all(values));
    return statement.execute();
  });
  EXPECT_TRUE(changed.ok()) << changed.error().message;
  return changed.ok() ? *changed : -1;
}

std::vector<std::string> hand_ids_in_list_order(persistence::Database& db) {
  auto ids = persistence::load_list<std::string>(
      db, "SELECT hand_id FROM imported_hands ORDER BY played_at DESC, created_at DESC", {},
      [](const persistence::Statement& row) { return row.text(0); });
  EXPECT_TRUE(ids.ok()) << ids.error().message;
  return ids.ok() ? *ids : std::vector<std::string>{};
}

// Imports a pasted text the way the page does, so the hands' opponents are
// recorded as villains; every hand in it must be new.
void import_text(testing::AppFixture& fixture, const std::string& text, std::size_t hands) {
  Answer answer =
      fixture.call("import_hand_history_text", R"({"input":)" + json_string(text) + "}");
  ASSERT_TRUE(answer.ok) << answer.error;
  auto summary = json::parse(answer.json);
  ASSERT_TRUE(summary.ok()) << answer.json;
  EXPECT_EQ(summary->find("imported")->as_array().size(), hands) << answer.json;
  EXPECT_TRUE(summary->find("failures")->as_array().empty()) << answer.json;
}

// Both rooms, cash and tournament hands, show downs, the hero under two
// names, "Hero" seated as an opponent, villains met in both rooms under one
// alias, the pooled anonymous villain, and groups of hands played at the
// same instant (one of five hands across both rooms).
void build_store(testing::AppFixture& fixture) {
  import_text(fixture,
              testing::session_text({testing::kHandH1, testing::kHandH2, testing::kHandH3,
                                     testing::kHandH5Names, testing::kHandH4AllInPosts,
                                     kOskarSqueezesHero, kAnonymousTable}),
              7);
  import_text(fixture,
              testing::session_text({testing::kHandW1, testing::kHandW2, testing::kHandW3Tournament,
                                     kOskarAtWinamax}),
              4);

  // Hands of one instant are listed newest stored first. Their creation times
  // are set apart from the order of the inserts, so that only `created_at`
  // can put them in the order the list promises.
  auto& db = *fixture.state.database;
  const std::vector<std::string_view> creation_order{kW3,   kW1,   kOskarW, kW2,   "300", "100",
                                                     "200", "101", "102",   "502", "501"};
  for (std::size_t i = 0; i < creation_order.size(); ++i) {
    const std::string created = stored_time(fmt::format("2024-02-01T10:00:{:02}Z", i));
    EXPECT_EQ(run_sql(db, "UPDATE imported_hands SET created_at = ?1 WHERE hand_id = ?2",
                      {persistence::sql_text(created),
                       persistence::sql_text(std::string(creation_order[i]))}),
              1);
  }
  // The hero-name column is a copy for look-ups; where it disagrees with the
  // stored hand, the answers follow the hand.
  EXPECT_EQ(run_sql(db, "UPDATE imported_hands SET hero_name = 'Oskar' WHERE hand_id = '200'", {}),
            1);
}

// A command's answer, or the one expected of it, as one comparable text.
std::string outcome(const Answer& answer) {
  return answer.ok ? answer.json : "error: " + answer.error;
}

// The answer the full read gives: `write` over every stored hand, or the
// read's own failure.
template <class Write>
std::string from_full_read(const HandsRead& read, Write&& write) {
  if (!read.ok()) return "error: " + read.error().message;
  return write(*read);
}

struct Case {
  std::string command;
  std::string body;
  // The expected outcome, from the full read and the answer (a refresh
  // states its own time, which the expected statistics take).
  std::function<std::string(const HandsRead&, const Answer&)> expected;
};

// A villain id as the commands tell it apart before they read a hand: one
// that names nobody, the pooled anonymous alias, or a named player.
struct VillainUnderTest {
  std::int64_t id = 0;
  std::optional<villains::VillainProfile> profile;
};

const std::vector<std::optional<std::string>>& positions() {
  // Every position the store's hands seat someone at, none, and one they never do.
  static const std::vector<std::optional<std::string>> all{std::nullopt, "BTN", "SB",
                                                           "BB",         "UTG", "CO"};
  return all;
}

std::vector<PreflopScenario> scenarios() {
  std::vector<PreflopScenario> all;
  for (std::size_t i = 0; i < json::EnumForm<PreflopScenario>::names.size(); ++i) {
    all.push_back(static_cast<PreflopScenario>(i));
  }
  return all;
}

// Classes the store's hero or villains hold, one nobody holds, and a label
// in the wrong letter case.
const std::vector<std::string> kComboLabels{"AA", "KK", "QQ", "JJ", "TT", "AKo", "72o", "ako"};

std::string matrix_body(const std::string& subject, const std::optional<std::string>& position,
                        PreflopScenario scenario) {
  return "{" + subject + R"(,"position":)" + (position ? json_string(*position) : "null") +
         R"(,"scenario":)" +
         json_string(json::EnumForm<PreflopScenario>::names[std::size_t(scenario)]) + "}";
}

std::optional<Timestamp> refreshed_at(const Answer& answer) {
  if (!answer.ok) return std::nullopt;
  auto value = json::parse(answer.json);
  if (!value.ok() || !value->find("updated_at")) return std::nullopt;
  auto at = json::parse_rfc3339(value->find("updated_at")->as_string());
  return at.ok() ? std::optional(*at) : std::nullopt;
}

void add_hero_cases(std::vector<Case>& cases, const std::string& alias) {
  const std::string subject = R"("heroAlias":)" + json_string(alias);
  for (const auto& position : positions()) {
    for (PreflopScenario scenario : scenarios()) {
      cases.push_back({"get_hero_matrix", matrix_body(subject, position, scenario),
                       [=](const HandsRead& read, const Answer&) {
                         return from_full_read(read, [&](const auto& hands) {
                           return write_json(
                               villains::build_hero_matrix(hands, alias, position, scenario));
                         });
                       }});
    }
  }
  for (const std::string& label : kComboLabels) {
    cases.push_back({"get_hero_combo_occurrences",
                     "{" + subject + R"(,"comboLabel":)" + json_string(label) + "}",
                     [=](const HandsRead& read, const Answer&) {
                       return from_full_read(read, [&](const auto& hands) {
                         return write_json(
                             villains::collect_hero_combo_occurrences(hands, alias, label));
                       });
                     }});
  }
}

void add_villain_cases(std::vector<Case>& cases, const VillainUnderTest& villain) {
  const auto profile = villain.profile;
  const std::string subject = R"("villainId":)" + std::to_string(villain.id);
  for (const auto& position : positions()) {
    for (PreflopScenario scenario : scenarios()) {
      cases.push_back({"get_villain_matrix", matrix_body(subject, position, scenario),
                       [=](const HandsRead& read, const Answer&) {
                         using Matrix = std::optional<villains::VillainMatrix>;
                         if (!profile) return write_json(Matrix());
                         if (profile->is_anonymous) {
                           return write_json(Matrix(villains::empty_matrix(position, scenario)));
                         }
                         return from_full_read(read, [&](const auto& hands) {
                           return write_json(Matrix(villains::build_villain_matrix(
                               hands, profile->alias, position, scenario)));
                         });
                       }});
    }
  }
  for (const std::string& label : kComboLabels) {
    cases.push_back({"get_villain_combo_occurrences",
                     "{" + subject + R"(,"comboLabel":)" + json_string(label) + "}",
                     [=](const HandsRead& read, const Answer&) {
                       using Occurrences = std::vector<villains::ComboOccurrence>;
                       if (!profile || profile->is_anonymous) return write_json(Occurrences());
                       return from_full_read(read, [&](const auto& hands) {
                         return write_json(villains::collect_villain_combo_occurrences(
                             hands, profile->alias, label));
                       });
                     }});
  }
  cases.push_back({"refresh_villain_stats", R"({"id":)" + std::to_string(villain.id) + "}",
                   [=](const HandsRead& read, const Answer& answer) {
                     using Stats = std::optional<villains::VillainStats>;
                     if (!profile) return write_json(Stats());
                     const Timestamp at = refreshed_at(answer).value_or(Timestamp{});
                     if (profile->is_anonymous) {
                       villains::VillainStats pooled;
                       pooled.villain_id = profile->id;
                       pooled.updated_at = at;
                       return write_json(Stats(pooled));
                     }
                     return from_full_read(read, [&](const auto& hands) {
                       return write_json(Stats(villains::compute_villain_stats(
                           hands, profile->alias, profile->id, at)));
                     });
                   }});
}

// Every whole-history command, over the hero's two names and one that only
// ever sits as an opponent, and over villains of both rooms, of one room,
// the hero met as an opponent, the pooled anonymous alias and an unknown id.
std::vector<Case> whole_history_cases(persistence::Database& db) {
  std::vector<Case> cases{
      {"list_imported_hands", "{}",
       [](const HandsRead& read, const Answer&) {
         return from_full_read(read, [](const std::vector<ImportedHand>& hands) {
           return json_array(hands, hand_history::write_imported_hand_json);
         });
       }},
      {"classify_analyzable_hands", "{}",
       [](const HandsRead& read, const Answer&) {
         return from_full_read(read, [](const std::vector<ImportedHand>& hands) {
           return write_json(hand_history::classify_hands(hands));
         });
       }},
      {"list_hero_aliases", "{}",
       [](const HandsRead& read, const Answer&) {
         return from_full_read(read, [](const std::vector<ImportedHand>& hands) {
           return write_json(villains::list_hero_alias_counts(hands));
         });
       }},
  };
  for (const std::string alias : {"Hero", "Oskar", "Villain"}) add_hero_cases(cases, alias);

  std::vector<VillainUnderTest> met;
  std::int64_t highest_id = 0;
  const std::vector<std::pair<std::string, std::string>> seen{
      {"pokerstars", "Villain"},  {"winamax", "Villain"},
      {"pokerstars", "Keltu :D"}, {"winamax", "Keltu :D"},
      {"pokerstars", "Mid"},      {"winamax", "Other"},
      {"pokerstars", "Hero"},     {"pokerstars", "Anonymous_PSZoom_Zoom 1"}};
  for (const auto& [site, alias] : seen) {
    auto profile = persistence::load_villain_by_alias(db, site, alias);
    EXPECT_TRUE(profile.ok() && profile->has_value()) << site << " " << alias;
    if (!profile.ok() || !profile->has_value()) continue;
    EXPECT_EQ((*profile)->is_anonymous, alias.starts_with("Anonymous_")) << alias;
    highest_id = std::max(highest_id, (*profile)->id);
    met.push_back({(*profile)->id, **profile});
  }
  met.push_back({highest_id + 100, std::nullopt});
  for (const VillainUnderTest& villain : met) add_villain_cases(cases, villain);
  return cases;
}

void expect_answers_of_the_full_read(testing::AppFixture& fixture, const std::vector<Case>& cases) {
  const HandsRead full_read = persistence::load_all_imported_hands(*fixture.state.database);
  for (const Case& c : cases) {
    const Answer answer = fixture.call(c.command, c.body);
    EXPECT_EQ(outcome(answer), c.expected(full_read, answer)) << c.command << " " << c.body;
  }
}

TEST(WholeHistoryCommands, answer_byte_for_byte_as_the_full_read_of_every_stored_hand) {
  testing::AppFixture fixture;
  build_store(fixture);
  auto& db = *fixture.state.database;

  // The store's order, which every list and every tie below follows.
  EXPECT_EQ(
      hand_ids_in_list_order(db),
      (std::vector<std::string>{"501", "502", "102", "101", std::string(kW2), std::string(kOskarW),
                                "200", "100", "300", std::string(kW1), std::string(kW3)}));
  EXPECT_EQ(fixture.call("list_hero_aliases", "{}").json,
            R"([{"alias":"Hero","hand_count":9},{"alias":"Oskar","hand_count":2}])");

  expect_answers_of_the_full_read(fixture, whole_history_cases(db));
}

// Copies a stored row under a new hand number, played at `played_at`; the
// copy's `hand_json` is damaged afterwards.
void store_damaged_copy(persistence::Database& db, std::string_view room, std::string_view of,
                        std::string_view hand_id, std::string_view played_at) {
  EXPECT_EQ(
      run_sql(db,
              "INSERT INTO imported_hands (id, room, hand_id, hero_name, played_at, table_name, "
              "import_status, parser_version, raw_text, hand_json, parse_warnings_json, "
              "created_at, game_type, tournament_id, tournament_subformat, bounties_json) "
              "SELECT ?1, room, ?2, hero_name, ?3, table_name, import_status, parser_version, "
              "raw_text, hand_json, parse_warnings_json, created_at, game_type, tournament_id, "
              "tournament_subformat, bounties_json FROM imported_hands "
              "WHERE room = ?4 AND hand_id = ?5",
              {persistence::sql_text("damaged-" + std::string(hand_id)),
               persistence::sql_text(std::string(hand_id)),
               persistence::sql_text(stored_time(played_at)),
               persistence::sql_text(std::string(room)), persistence::sql_text(std::string(of))}),
      1);
}

void set_hand_json(persistence::Database& db, std::string_view hand_id, const std::string& text) {
  EXPECT_EQ(run_sql(db, "UPDATE imported_hands SET hand_json = ?1 WHERE hand_id = ?2",
                    {persistence::sql_text(text), persistence::sql_text(std::string(hand_id))}),
            1);
}

std::string stored_hand_json(persistence::Database& db, std::string_view hand_id) {
  auto text = persistence::load_one<std::string>(
      db, "SELECT hand_json FROM imported_hands WHERE hand_id = ?1",
      {persistence::sql_text(std::string(hand_id))},
      [](const persistence::Statement& row) { return row.text(0); });
  EXPECT_TRUE(text.ok() && text->has_value());
  return text.ok() && text->has_value() ? **text : std::string();
}

// The hand's JSON, still well formed, without one of its required keys.
std::string without_key(const std::string& hand_json, std::string_view key) {
  auto value = json::parse_buffered(hand_json);
  EXPECT_TRUE(value.ok());
  if (!value.ok()) return hand_json;
  std::erase_if(value->as_object(), [&](const auto& member) { return member.key == key; });
  std::string out;
  json::write_value(out, *value);
  return out;
}

std::string decode_error(const std::string& hand_json) {
  auto hand = hand_history::parse_imported_hand_json(hand_json);
  EXPECT_FALSE(hand.ok());
  return hand.ok() ? std::string() : persistence::wrap_hand_json_error(hand.error()).message;
}

// Two damaged rows in the middle of the list, one further down than the
// other, each once well formed but missing a required key and once cut
// short: whichever damage the earlier row holds, its error is every reading
// command's answer, even where the damaged hand is none of the command's
// business. Commands that answer before reading a hand (an unknown villain
// id, the anonymous villain) answer as they do over a sound store.
TEST(WholeHistoryCommands, a_row_that_does_not_decode_fails_them_with_the_first_such_rows_error) {
  testing::AppFixture fixture;
  build_store(fixture);
  auto& db = *fixture.state.database;
  const std::vector<Case> cases = whole_history_cases(db);

  store_damaged_copy(db, "pokerstars", "100", "900", "2024-01-15T20:45:00Z");
  store_damaged_copy(db, "winamax", kW1, "901", "2024-01-15T20:31:00Z");
  EXPECT_EQ(hand_ids_in_list_order(db),
            (std::vector<std::string>{"501", "502", "102", "900", "101", std::string(kW2),
                                      std::string(kOskarW), "901", "200", "100", "300",
                                      std::string(kW1), std::string(kW3)}));

  const std::string missing_stakes = without_key(stored_hand_json(db, "100"), "stakes");
  const std::string cut_short = [&] {
    std::string text = stored_hand_json(db, kW1);
    return text.substr(0, text.size() / 2);
  }();
  ASSERT_NE(decode_error(missing_stakes), decode_error(cut_short));

  for (const auto& [earlier, later] :
       {std::pair{missing_stakes, cut_short}, std::pair{cut_short, missing_stakes}}) {
    set_hand_json(db, "900", earlier);
    set_hand_json(db, "901", later);
    const HandsRead read = persistence::load_all_imported_hands(db);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message, decode_error(earlier));

    expect_answers_of_the_full_read(fixture, cases);
  }
}

}  // namespace
}  // namespace veltraxin::app
