// Drives a whole solve through the executable, as the README's main job
// does: `veltraxin call start_solve @file --wait` on a temporary data folder,
// then reads the library record the solve left behind.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "json/record.h"
#include "json/text_reader.h"
#include "persistence/db.h"
#include "persistence/solve_library_store.h"
#include "solver/solve_config.h"
#include "support/solve_fixture.h"
#include "support/temp_database.h"

namespace veltraxin {
namespace {

struct CallOutput {
  int exit_status = -1;
  std::vector<std::string> stdout_lines;
};

// Runs `command` through the shell; its stdout, line by line, and status.
CallOutput run_shell(const std::string& command) {
  CallOutput out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::string text;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  const int status = ::pclose(pipe);
  out.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.stdout_lines.push_back(line);
  return out;
}

CallOutput run_call(const std::string& environment, const std::string& arguments) {
  return run_shell(environment + " " + VELTRAXIN_BINARY + " call " + arguments + " 2>/dev/null");
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_spot(const std::filesystem::path& file, std::uint64_t max_iterations) {
  std::ofstream out(file);
  out << R"({"studyName":"cli river","config":)"
      << json::to_text(testing::tiny_river_config(max_iterations)) << "}";
}

TEST(SolveCall, WaitedSolveFromAFileEndsInTheLibrary) {
  testing::TempFolder data;
  const std::filesystem::path arguments = data.path() / "spot.json";
  {
    std::ofstream file(arguments);
    file << R"({"studyName":"cli river","config":)"
         << json::to_text(testing::tiny_river_config(120)) << "}";
  }
  const std::string environment =
      "APPDATA='" + data.path().string() + "' LOCALAPPDATA= VELTRAXIN_LOG=warn";
  CallOutput out = run_call(environment, "start_solve @'" + arguments.string() + "' --wait");
  ASSERT_EQ(out.exit_status, 0);
  // The command's answer, then the "solve-complete" payload.
  ASSERT_EQ(out.stdout_lines.size(), 2u);
  const json::Value started = json::parse(out.stdout_lines[0]).value();
  const json::Value complete = json::parse(out.stdout_lines[1]).value();
  const std::string solve_id = started.find("solve_id")->as_string();
  EXPECT_EQ(complete.find("solve_id")->as_string(), solve_id);
  EXPECT_EQ(complete.find("iteration")->as_u64(), 120u);
  ASSERT_TRUE(complete.find("library_record_id")->is_string());

  persistence::Database db;
  ASSERT_TRUE(db.open(data.path() / "Veltraxin" / "veltraxin.db").ok());
  auto found =
      persistence::lookup_library_records(db, complete.find("exact_fingerprint")->as_string(),
                                          complete.find("family_fingerprint")->as_string());
  ASSERT_TRUE(found.ok()) << found.error().message;
  ASSERT_TRUE(found->exact.has_value());
  EXPECT_EQ(found->exact->id, complete.find("library_record_id")->as_string());
  EXPECT_EQ(found->exact->iterations_completed, 120u);
  EXPECT_EQ(found->exact->study_name, std::optional<std::string>("cli river"));
}

// A folder that cannot be written and a disk that is full, each made real in a
// mount namespace of its own (a read-only bind mount, a small tmpfs), so even
// a test run as root meets them. The solve still runs and reports, but the
// call must not pass its unsaved result off as a success.
TEST(SolveCall, WaitedSolveWhoseResultCannotBeStoredExitsOneAndSaysWhy) {
  if (std::system("unshare -Urm true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no mount namespaces here";
  }
  struct Case {
    std::string name;
    // Shell lines run in the namespace before the call, on the data folder $D.
    std::string prepare;
  };
  const std::vector<Case> cases = {
      {"read-only folder", "mount --bind \"$D\" \"$D\" && mount -o remount,bind,ro \"$D\""},
      {"full disk",
       "mount -t tmpfs -o size=1m tmpfs \"$D\" && \"$BIN\" call list_studies >/dev/null && "
       "(dd if=/dev/zero of=\"$D/filler\" bs=4k >/dev/null 2>&1; true)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder data;
    const std::filesystem::path spot = data.path() / "spot.json";
    write_spot(spot, 30);
    const std::filesystem::path folder = data.path() / "Veltraxin";
    const std::string environment =
        "APPDATA='" + data.path().string() + "' LOCALAPPDATA= VELTRAXIN_LOG=off";
    // The folder and its database exist before the disk or folder fails.
    ASSERT_EQ(run_call(environment, "list_studies").exit_status, 0);
    const std::filesystem::path err = data.path() / "stderr.txt";
    const std::string script = "D='" + folder.string() + "'; BIN='" + VELTRAXIN_BINARY + "'; " +
                               c.prepare + " && exec \"$BIN\" call start_solve @'" +
                               spot.string() + "' --wait";
    CallOutput out = run_shell(environment + " unshare -Urm sh -c '" + [&] {
      std::string quoted;
      for (char ch : script) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
      return quoted;
    }() + "' 2>'" + err.string() + "'");
    const std::string errors = read_text(err);
    EXPECT_EQ(out.exit_status, 1) << errors;
    EXPECT_NE(errors.find("Result not saved: "), std::string::npos) << errors;
    // The answer and the payload still come, the payload with its usual keys.
    ASSERT_EQ(out.stdout_lines.size(), 2u) << errors;
    const json::Value complete = json::parse(out.stdout_lines[1]).value();
    EXPECT_EQ(complete.find("iteration")->as_u64(), 30u);
    EXPECT_TRUE(complete.find("library_record_id")->is_null());
    EXPECT_EQ(complete.find("warning"), nullptr);
  }
}

}  // namespace
}  // namespace veltraxin
