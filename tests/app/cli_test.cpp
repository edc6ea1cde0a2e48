// The executable's two forms, run as the user runs them, on a temporary data
// folder.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include "json/record.h"
#include "json/writer.h"
#include "persistence/db.h"
#include "solver/solve_config.h"
#include "support/pokerstars_hands.h"
#include "support/solve_fixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("veltraxin-cli-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // The data folder goes to XDG_DATA_HOME; APPDATA and LOCALAPPDATA are cleared
  // so the user's own folder is never touched.
  std::string environment() const {
    return "env -u APPDATA -u LOCALAPPDATA XDG_DATA_HOME='" + folder.string() +
           "' VELTRAXIN_LOG=warn VELTRAXIN_LOG_STYLE=never ";
  }

  // `tag` keeps the files of runs made at the same time apart; a run given a
  // `start_signal` file waits for it to appear before it starts the program.
  RunResult run(const std::string& arguments, const std::string& stdin_text = "",
                const std::string& tag = "", const fs::path& start_signal = {},
                const std::string& launcher = "") {
    fs::path in = folder / ("stdin" + tag + ".txt"), out = folder / ("stdout" + tag + ".txt"),
             err = folder / ("stderr" + tag + ".txt");
    std::ofstream(in) << stdin_text;
    std::string wait = start_signal.empty() ? std::string()
                                            : "while [ ! -e '" + start_signal.string() +
                                                  "' ]; do sleep 0.002; done; ";
    std::string command = wait + launcher + environment() + "'" + VELTRAXIN_BINARY + "' " +
                          arguments + " <'" + in.string() + "' >'" + out.string() + "' 2>'" +
                          err.string() + "'";
    int status = std::system(command.c_str());
    return RunResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
  }

  // Starts `veltraxin serve` in the background, its output in `out`;
  // `launcher` runs first in the same shell (a ulimit).
  pid_t start_serve(const fs::path& out, const std::string& launcher = "") const {
    pid_t pid = ::fork();
    if (pid == 0) {
      std::string command = launcher + "exec " + environment() + "'" + VELTRAXIN_BINARY +
                            "' serve >'" + out.string() + "' 2>&1";
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }

  struct Access {
    int port = 0;
    std::string token;
  };

  // The port and token a started server wrote; port 0 when it never did.
  Access wait_for_access() const {
    fs::path access = folder / "Veltraxin" / "serve-access.json";
    for (int i = 0; i < 500 && !fs::exists(access); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string text = read_file(access);
    if (text.find(':') == std::string::npos) return {};
    return Access{std::stoi(text.substr(text.find(':') + 1)),
                  text.substr(text.find("\"token\":\"") + 9, 64)};
  }

  // The process's exit status after `signal`; -1 when it did not exit
  // normally, -2 when it had not ended after 60 s (it is killed then, so a
  // broken shutdown fails the test instead of hanging it).
  static int stop(pid_t pid, int signal) {
    ::kill(pid, signal);
    int status = 0;
    for (int i = 0; i < 6000; ++i) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -2;
  }

  // "{completed}/{iterated}/{cancelled}" of a solve's row, as 1s and 0s.
  std::string solve_row_outcome(const std::string& solve_id) const {
    veltraxin::persistence::Database database;
    if (!database.open(folder / "Veltraxin" / "veltraxin.db").ok()) return "no database";
    auto row = database.with_connection([&](sqlite3* connection) -> veltraxin::Result<std::string> {
      sqlite3_stmt* statement = nullptr;
      sqlite3_prepare_v2(connection,
                         "SELECT (completed_at IS NOT NULL) || '/' || (iterations_completed > "
                         "0) || '/' || json_extract(state_json, '$.cancelled') FROM solves "
                         "WHERE id = ?1",
                         -1, &statement, nullptr);
      sqlite3_bind_text(statement, 1, solve_id.c_str(), -1, SQLITE_TRANSIENT);
      std::string text = sqlite3_step(statement) == SQLITE_ROW
                             ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
                             : "no row";
      sqlite3_finalize(statement);
      return text;
    });
    return row.ok() ? *row : row.error().message;
  }

  fs::path folder;
};

TEST_F(CliTest, CallPrintsTheResultOrTheErrorTextWithItsExitStatus) {
  struct Case {
    std::string arguments;
    std::string stdin_text;
    int status;
    std::string out;
    std::string err;
  };
  std::ofstream(folder / "args.json") << R"({"stackEffective":1000,"pot":300})";
  std::vector<Case> cases{
      {R"(call compute_spr '{"stackEffective":1000,"pot":300}')", "", 0, "3.3333333333333335\n",
       ""},
      {"call compute_spr @'" + (folder / "args.json").string() + "'", "", 0, "3.3333333333333335\n",
       ""},
      {"call compute_spr -", R"({"stackEffective":10,"pot":0})", 0, "0.0\n", ""},
      {"call compute_spr", "", 1, "",
       "invalid args `stackEffective` for command `compute_spr`: command compute_spr missing "
       "required key stackEffective\n"},
      {"call Compute_spr '{}'", "", 1, "", "Command Compute_spr not found\n"},
      {"call compute_spr @'" + (folder / "missing.json").string() + "'", "", 1, "",
       "Could not read " + (folder / "missing.json").string() + "\n"},
  };
  for (const auto& c : cases) {
    RunResult result = run(c.arguments, c.stdin_text);
    EXPECT_EQ(result.status, c.status) << c.arguments;
    EXPECT_EQ(result.out, c.out) << c.arguments;
    EXPECT_EQ(result.err, c.err) << c.arguments;
  }
  // The database was made in the temporary data folder.
  EXPECT_TRUE(fs::exists(folder / "Veltraxin" / "veltraxin.db"));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A solve that runs out of address space, however early, ends the call with
// a reason and exit status 1: the process never dies of it, not even where
// it finds no room to start a worker thread, and the reason is in words.
TEST_F(CliTest, ASolveThatRunsOutOfMemoryEndsTheCallInWords) {
  const std::string spot = std::string(VELTRAXIN_SOURCE_DIR) + "/examples/flop_sampled_spot.json";
  for (const char* kilobytes : {"60000", "100000", "120000", "150000", "200000", "250000"}) {
    SCOPED_TRACE(kilobytes);
    RunResult result = run("call start_solve @'" + spot + "' --wait", "", kilobytes, {},
                           std::string("ulimit -v ") + kilobytes + "; ");
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_THAT(result.err, ::testing::AnyOf(::testing::HasSubstr("Not enough memory to run"),
                                             ::testing::HasSubstr("not enough memory"),
                                             ::testing::HasSubstr("out of memory"),
                                             ::testing::HasSubstr("Failed to start solve thread")));
    EXPECT_THAT(result.err, ::testing::Not(::testing::HasSubstr("terminate called")));
    EXPECT_THAT(result.err,
                ::testing::Not(::testing::HasSubstr("Resource temporarily unavailable")));
  }
}

// The server's request threads and its idle workers fit in a gigabyte of
// address space, with room left to answer.
TEST_F(CliTest, ServeStartsAndAnswersUnderAGigabyteOfAddressSpace) {
  const pid_t pid = start_serve(folder / "serve.txt", "ulimit -v 1000000; ");
  Access access = wait_for_access();
  ASSERT_GT(access.port, 0) << read_file(folder / "serve.txt");
  httplib::Client client("127.0.0.1", access.port);
  for (int i = 0; i < 4; ++i) {
    auto answered = client.Post("/invoke/compute_spr", {{"Authorization", "Bearer " + access.token}},
                                R"({"stackEffective":1,"pot":4})", "application/json");
    ASSERT_TRUE(answered) << read_file(folder / "serve.txt");
    EXPECT_EQ(answered->body, "0.25");
  }
  EXPECT_EQ(stop(pid, SIGTERM), 0) << read_file(folder / "serve.txt");
}
#endif

// A waited analysis whose result the database refuses fails the call with
// the reason, as a waited solve does.
TEST_F(CliTest, AWaitedAnalysisWhoseResultIsNotStoredFailsTheCall) {
  std::string input;
  veltraxin::json::write_string(input, std::string(veltraxin::testing::kHandH3));
  std::ofstream(folder / "hand.json") << R"({"sourceName":"pasted","input":)" << input << "}";
  ASSERT_EQ(run("call import_hand_history_text @'" + (folder / "hand.json").string() + "'").status,
            0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((folder / "Veltraxin" / "veltraxin.db").c_str(), &db), SQLITE_OK);
  std::string hand_id;
  sqlite3_exec(
      db, "SELECT id FROM imported_hands",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0];
        return 0;
      },
      &hand_id, nullptr);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TRIGGER refuse BEFORE INSERT ON analysis_results "
                         "BEGIN SELECT RAISE(ABORT, 'refused by test'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  std::ofstream(folder / "analyze.json")
      << R"({"request":{"imported_hand_id":")" << hand_id
      << R"(","default_oop_range":{"combos":{"KsKh":1.0}},"default_ip_range":{"combos":)"
      << R"({"QsQh":1.0}},"hero_is_oop":false,"bet_size_rules":{"pot_fractions":[0.5],)"
      << R"("allow_all_in":true,"max_raises":1},"max_iterations":20}})";
  RunResult analysed =
      run("call analyze_hand @'" + (folder / "analyze.json").string() + "' --wait");
  EXPECT_EQ(analysed.status, 1);
  EXPECT_NE(analysed.err.find("\nResult not saved: refused by test\n"), std::string::npos)
      << analysed.err;
}

TEST_F(CliTest, ServeAnswersWithTheTokenFromItsAccessFileAndStopsCleanlyOnSigterm) {
  fs::path out = folder / "serve-out.txt";
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::string command =
        "exec " + environment() + "'" + VELTRAXIN_BINARY + "' serve >'" + out.string() + "' 2>&1";
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  fs::path access = folder / "Veltraxin" / "serve-access.json";
  for (int i = 0; i < 500 && !fs::exists(access); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(access)) << read_file(out);
  EXPECT_EQ(fs::status(access).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  std::string text = read_file(access);
  int port = std::stoi(text.substr(text.find(':') + 1));
  std::string token = text.substr(text.find("\"token\":\"") + 9, 64);

  httplib::Client client("127.0.0.1", port);
  auto refused =
      client.Post("/invoke/compute_spr", R"({"stackEffective":1,"pot":4})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  auto answered = client.Post("/invoke/compute_spr", {{"Authorization", "Bearer " + token}},
                              R"({"stackEffective":1,"pot":4})", "application/json");
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
  EXPECT_EQ(answered->body, "0.25");

  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << read_file(out);
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(out);
  EXPECT_FALSE(fs::exists(access));                          // the token dies with the server
  EXPECT_EQ(read_file(out).find(token), std::string::npos);  // and was never printed
}

// Processes started together on one data folder (a page's `serve` beside a
// command line) each run the migrations, which rebuild `solves` on a file from
// before the schema version was recorded; none of them may lose a stored row
// to another's half-done rebuild.
TEST_F(CliTest, StartUpsRacingOnOneFolderKeepEveryStoredRow) {
  const fs::path file = folder / "Veltraxin" / "veltraxin.db";
  const std::size_t statements = veltraxin::persistence::migration_statements().size();
  {
    // The file as the builds before the recorded version left it (version 0).
    veltraxin::persistence::Database database;
    ASSERT_TRUE(database.open(file).ok());
    ASSERT_TRUE(veltraxin::persistence::run_migration_prefix(database, statements).ok());
    auto seeded = database.with_connection([](sqlite3* connection) -> veltraxin::Status {
      const char* sql =
          "INSERT INTO studies (id, name, created_at, updated_at) VALUES "
          "('s1', 'one', '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00'),"
          "('s2', 'two', '2026-01-02T00:00:00+00:00', '2026-01-02T00:00:00+00:00');"
          "INSERT INTO solves (id, study_id, started_at, total_iterations) VALUES "
          "('r1', 's1', 't', 5), ('r2', 's1', 't', 5), ('r3', 's2', 't', 5);"
          "INSERT INTO solve_library (id, exact_fingerprint, family_fingerprint, created_at, "
          "updated_at, source_kind, sync_state, solve_status, spot_json, tree_json, "
          "range_oop_json, range_ip_json, state_json, strategy_json, ev_json) VALUES "
          "('L1', 'e1', 'f', 't', 't', 'solved_local', 'local_only', 'exact_local', '{}', '{}', "
          "'{}', '{}', '{}', '{}', '{}'),"
          "('L2', 'e2', 'f', 't', 't', 'solved_local', 'local_only', 'exact_local', '{}', '{}', "
          "'{}', '{}', '{}', '{}', '{}');";
      if (sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return veltraxin::make_error(sqlite3_errmsg(connection));
      }
      return {};
    });
    ASSERT_TRUE(seeded.ok()) << seeded.error().message;
  }

  // All sixteen wait for one signal, so their migrations overlap; a few rounds,
  // since an unlucky schedule can still run them one after another.
  constexpr int kProcesses = 16;
  for (int round = 0; round < 3; ++round) {
    const fs::path go = folder / ("go" + std::to_string(round));
    std::vector<RunResult> results(kProcesses);
    std::vector<std::thread> starters;
    for (int i = 0; i < kProcesses; ++i) {
      starters.emplace_back(
          [&, i] { results[i] = run("call list_studies", "", std::to_string(i), go); });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::ofstream(go) << "go";
    for (auto& starter : starters) starter.join();
    for (int i = 0; i < kProcesses; ++i) {
      EXPECT_EQ(results[i].status, 0) << i << ": " << results[i].err;
      EXPECT_EQ(results[i].err, "") << i;  // no migration failed either
      EXPECT_NE(results[i].out.find("\"two\""), std::string::npos) << i << ": " << results[i].out;
    }
  }

  veltraxin::persistence::Database database;
  ASSERT_TRUE(database.open(file).ok());
  auto counts = database.with_connection([](sqlite3* connection) -> veltraxin::Result<std::string> {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection,
                       "SELECT (SELECT COUNT(*) FROM studies) || '/' || (SELECT COUNT(*) FROM "
                       "solves) || '/' || (SELECT COUNT(*) FROM solve_library) || ' v' || "
                       "(SELECT user_version FROM pragma_user_version)",
                       -1, &statement, nullptr);
    std::string text = sqlite3_step(statement) == SQLITE_ROW
                           ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
                           : sqlite3_errmsg(connection);
    sqlite3_finalize(statement);
    return text;
  });
  ASSERT_TRUE(counts.ok());
  EXPECT_EQ(*counts, "2/3/2 v" + std::to_string(statements));
}

TEST_F(CliTest, ASecondServeOnTheSameFolderLeavesTheFirstReachable) {
  const pid_t first = start_serve(folder / "first.txt");
  ASSERT_GT(first, 0);
  const Access access = wait_for_access();
  ASSERT_GT(access.port, 0) << read_file(folder / "first.txt");

  RunResult second = run("serve", "", "", {}, "timeout 10 ");
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "Another veltraxin serve is running for this data folder (port " +
                            std::to_string(access.port) + ")\n");
  // The first server's access file and token still hold.
  EXPECT_EQ(wait_for_access().token, access.token);
  httplib::Client client("127.0.0.1", access.port);
  auto answered = client.Post("/invoke/compute_spr", {{"Authorization", "Bearer " + access.token}},
                              R"({"stackEffective":1,"pot":4})", "application/json");
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);

  EXPECT_EQ(stop(first, SIGTERM), 0);
  // Once the first has gone, a new server starts on the folder.
  const pid_t third = start_serve(folder / "third.txt");
  ASSERT_GT(third, 0);
  EXPECT_GT(wait_for_access().port, 0) << read_file(folder / "third.txt");
  EXPECT_EQ(stop(third, SIGTERM), 0);
}

// A spot small enough to iterate fast and a limit it would take hours to reach.
std::string endless_solve_arguments() {
  return R"({"config":)" +
         veltraxin::json::to_text(veltraxin::testing::tiny_river_config(100'000'000)) + "}";
}

TEST_F(CliTest, CtrlCOnServeStoresTheRunningSolveAsCancelled) {
  const pid_t pid = start_serve(folder / "serve.txt");
  ASSERT_GT(pid, 0);
  const Access access = wait_for_access();
  ASSERT_GT(access.port, 0) << read_file(folder / "serve.txt");
  httplib::Client client("127.0.0.1", access.port);
  const httplib::Headers auth{{"Authorization", "Bearer " + access.token}};
  auto started =
      client.Post("/invoke/start_solve", auth, endless_solve_arguments(), "application/json");
  ASSERT_TRUE(started);
  ASSERT_EQ(started->status, 200) << started->body;
  const std::string solve_id = started->body.substr(started->body.find("\"solve_id\":\"") + 12, 36);
  // Stop only once an iteration has run: a loaded machine may take longer
  // than any fixed pause to get the solve going.
  const std::string status_argument = R"({"solveId":")" + solve_id + R"("})";
  bool iterating = false;
  for (int i = 0; i < 1000 && !iterating; ++i) {
    auto status =
        client.Post("/invoke/get_solve_status", auth, status_argument, "application/json");
    iterating = status && status->body.find("\"iteration\":0,") == std::string::npos &&
                status->body.find("\"iteration\":") != std::string::npos;
    if (!iterating) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(iterating);

  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_EQ(stop(pid, SIGINT), 0) << read_file(folder / "serve.txt");
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(11));

  EXPECT_EQ(solve_row_outcome(solve_id), "1/1/1");  // completed, with its iterations, as cancelled
}

TEST_F(CliTest, CtrlCOnAWaitingCallStoresItsSolveAsCancelled) {
  const fs::path spot = folder / "spot.json";
  std::ofstream(spot) << endless_solve_arguments();
  const fs::path out = folder / "call-out.txt";
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::string command = "exec " + environment() + "'" + VELTRAXIN_BINARY +
                          "' call start_solve @'" + spot.string() + "' --wait >'" + out.string() +
                          "' 2>'" + (folder / "call-events.txt").string() + "'";
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string answer;
  for (int i = 0; i < 500 && answer.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    answer = read_file(out);
  }
  ASSERT_NE(answer.find("\"solve_id\":\""), std::string::npos) << answer;
  const std::string solve_id = answer.substr(answer.find("\"solve_id\":\"") + 12, 36);
  // Stop only once a progress event says an iteration has run.
  bool iterating = false;
  for (int i = 0; i < 1000 && !iterating; ++i) {
    iterating =
        read_file(folder / "call-events.txt").find("\"solve-progress\"") != std::string::npos;
    if (!iterating) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(iterating);

  EXPECT_EQ(stop(pid, SIGINT), 128 + SIGINT);
  EXPECT_EQ(solve_row_outcome(solve_id), "1/1/1");
  // The cancelled solve still reported its end.
  EXPECT_NE(read_file(out).find("\"cancelled\":true"), std::string::npos);
}

}  // namespace
