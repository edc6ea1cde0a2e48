#include "support/app_fixture.h"

#include "persistence/db.h"

#include <future>

#include <gtest/gtest.h>

namespace veltraxin::app {
namespace {

TEST(ConfigHash, IgnoresKeyOrderAtEveryDepthButNotArrayOrder) {
  testing::AppFixture fixture;
  auto hash = [&](const std::string& config) {
    Answer answer = fixture.call("compute_solve_config_hash", R"({"config":)" + config + "}");
    EXPECT_TRUE(answer.ok) << config;
    return answer.json;
  };
  // sha256 of the canonical text {"a":[2.0,"x"],"b":1}
  EXPECT_EQ(hash(R"({"b":1,"a":[2.0,"x"]})"),
            "\"a4aa3403f0baab228ebd6cd54a0b209d8d3e6b70aa4a1c34663472bfb079a505\"");
  EXPECT_EQ(hash(R"({"x":{"q":1,"p":[1,{"z":0,"y":1}]},"a":true})"),
            hash(R"({"a":true,"x":{"p":[1,{"y":1,"z":0}],"q":1}})"));
  EXPECT_NE(hash("[1,2]"), hash("[2,1]"));
  EXPECT_EQ(hash("null").size(), 66u);
  EXPECT_EQ(fixture.call("compute_solve_config_hash", "{}").error,
            "invalid args `config` for command `compute_solve_config_hash`: command "
            "compute_solve_config_hash missing required key config");
}

}  // namespace
}  // namespace veltraxin::app

namespace veltraxin::app {
namespace {

TEST(LibraryCommands, AnEmptyLibraryAnswersEmptyPagesAndNulls) {
  testing::AppFixture fixture;
  const std::string empty_page = R"({"items":[],"total":0})";
  for (std::string body : {"{}", R"({"filter":null})", R"({"filter":{}})", R"({"filter":[]})"}) {
    EXPECT_EQ(fixture.call("list_solve_library", body).json, empty_page) << body;
  }
  EXPECT_EQ(fixture.call("list_solve_library", R"({"filter":"recent"})").error,
            "invalid args `filter` for command `list_solve_library`: invalid type: string "
            "\"recent\", expected struct SolveLibraryListFilter");
  EXPECT_EQ(fixture.call("load_local_solve_record", R"({"id":"missing"})").json, "null");
  EXPECT_EQ(fixture.call("check_solve_resumable", R"({"configHash":"00ff"})").json, "null");
  EXPECT_EQ(fixture.call("load_local_solve_record", R"({"id":null})").error,
            "invalid args `id` for command `load_local_solve_record`: invalid type: null, "
            "expected a string");
}

TEST(LibraryCommands, WithoutADatabaseEveryStoreCommandAnswersTheStoreText) {
  testing::AppFixture fixture;
  SharedState closed = fixture.state;
  closed.database = std::make_shared<persistence::Database>();  // never opened
  CommandTable table(closed, fixture.app);
  std::promise<Answer> answered;
  auto answer = answered.get_future();
  invoke_or_reject(table, "list_solve_library", CallPayload{false, "{}"},
                   [&](Answer a) { answered.set_value(std::move(a)); });
  EXPECT_EQ(answer.get().error, "Database not initialized");
  // Asking whether a solve can resume never fails: the page gets null.
  std::promise<Answer> resumable;
  auto resumable_answer = resumable.get_future();
  invoke_or_reject(table, "check_solve_resumable", CallPayload{false, R"({"configHash":"ab"})"},
                   [&](Answer a) { resumable.set_value(std::move(a)); });
  EXPECT_EQ(resumable_answer.get().json, "null");
}

}  // namespace
}  // namespace veltraxin::app
