// Times what every `serve` and `call` does with the database before its first
// command: open the file, bring the schema up to date, and list the studies.
// The history case holds 300 solve runs of 1 MB each, the size a busy user's
// `solves` table reaches; a start over it should cost about what a start over
// an empty database costs, and must not grow the file. The file's size after
// the timed starts is reported as `file_MB`, beside its size before them
// (`seeded_MB`).
//
// Measured on the shared 8-core build machine (RelWithDebInfo, under load),
// mean of 5 starts:
//
//   start                whole list at every start     missing statements only
//   fresh folder         60 ms                         39 ms (the same work: all of it)
//   empty database       31 ms                         0.4 ms
//   300 solves of 1 MB   7246 ms, file 301 -> 601 MB   0.4 ms, file stays at 301 MB
//
// Running the whole list rebuilt `solves` by copy at every start. A file from
// before the version was recorded still pays that once, at its first start
// (6.7 s for `call list_studies` over the 300 MB history, the file growing to
// 601 MB, its freed pages reused by later writes); every start after it costs
// what a start over an empty folder costs.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <string>

#include "core/log.h"
#include "persistence/db.h"
#include "persistence/study_store.h"

namespace {

namespace fs = std::filesystem;
using veltraxin::persistence::Database;

constexpr int kStoredSolves = 300;
constexpr std::size_t kSolveStateBytes = 1 << 20;

class BenchFolder {
 public:
  BenchFolder() {
    std::random_device entropy;
    path_ = fs::temp_directory_path() / ("veltraxin-startup-bench-" + std::to_string(entropy()));
    fs::create_directories(path_);
  }
  ~BenchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path file() const { return path_ / "veltraxin.db"; }

 private:
  fs::path path_;
};

bool exec(Database& database, const std::string& sql) {
  auto done = database.with_connection([&](sqlite3* connection) -> veltraxin::Status {
    if (sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      return veltraxin::make_error(sqlite3_errmsg(connection));
    }
    return {};
  });
  return done.ok();
}

// A migrated file with a few studies and `solves` rows whose state text is
// 1 MB each.
bool seed(const fs::path& file, int solves) {
  Database database;
  if (!database.open(file).ok() || !veltraxin::persistence::run_migrations(database).ok()) {
    return false;
  }
  const std::string state(kSolveStateBytes, 'x');
  auto seeded = database.with_connection([&](sqlite3* connection) -> veltraxin::Status {
    sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(connection,
                       "INSERT INTO solves (id, study_id, started_at, total_iterations, "
                       "state_json) VALUES (?1, 's1', '2026-01-01T00:00:00+00:00', 100, ?2)",
                       -1, &insert, nullptr);
    for (int i = 0; i < solves; ++i) {
      const std::string id = "solve-" + std::to_string(i);
      sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, state.data(), static_cast<int>(state.size()), SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) break;
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      return veltraxin::make_error(sqlite3_errmsg(connection));
    }
    return {};
  });
  return seeded.ok() &&
         exec(database,
              "INSERT INTO studies (id, name, created_at, updated_at) VALUES "
              "('s1', 'one', '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00'),"
              "('s2', 'two', '2026-01-02T00:00:00+00:00', '2026-01-02T00:00:00+00:00')");
}

// One start as `call list_studies` makes it.
bool start_and_list(const fs::path& file) {
  Database database;
  if (!database.open(file).ok()) return false;
  if (!veltraxin::persistence::run_migrations(database).ok()) return false;
  auto studies = veltraxin::persistence::load_all_studies(database);
  benchmark::DoNotOptimize(studies);
  return studies.ok();
}

double file_megabytes(const fs::path& file) {
  return static_cast<double>(fs::file_size(file)) / (1 << 20);
}

// The very first start: the folder is empty and the whole schema is made.
void BM_StartUpFreshFolder(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto folder = std::make_unique<BenchFolder>();
    state.ResumeTiming();
    if (!start_and_list(folder->file())) state.SkipWithError("start failed");
    state.PauseTiming();
    folder.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpFreshFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

// A later start: the schema is there, with `solves` rows of 1 MB each
// (none in the empty case).
void BM_StartUpWithHistory(benchmark::State& state) {
  BenchFolder folder;
  if (!seed(folder.file(), static_cast<int>(state.range(0)))) {
    state.SkipWithError("seeding failed");
    return;
  }
  state.counters["seeded_MB"] = file_megabytes(folder.file());
  for (auto _ : state) {
    if (!start_and_list(folder.file())) state.SkipWithError("start failed");
  }
  state.counters["file_MB"] = file_megabytes(folder.file());
}
BENCHMARK(BM_StartUpWithHistory)
    ->ArgName("solves")
    ->Arg(0)
    ->Arg(kStoredSolves)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // One "Database opened" line per start would bury the table.
  veltraxin::log::set_filter("warn");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
