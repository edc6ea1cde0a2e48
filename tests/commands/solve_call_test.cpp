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

CallOutput run_call(const std::string& environment, const std::string& arguments) {
  const std::string command =
      environment + " " + VELTRAXIN_BINARY + " call " + arguments + " 2>/dev/null";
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

}  // namespace
}  // namespace veltraxin
