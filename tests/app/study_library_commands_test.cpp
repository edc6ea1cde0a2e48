/*
 * Tests the config-hash command, reads of the solve library, and the study and snapshot commands
 * through AppFixture. It also covers what each answers on an empty store and on a command table
 * whose database was never opened. Missing records mostly answer null rather than an error, while
 * badly typed arguments fail with the shared "invalid args" prefix.
 */
#include "support/app_fixture.h"

#include "json/text_reader.h"
#include "persistence/db.h"

#include <future>

#include <gtest/gtest.h>

namespace veltraxin::app {
namespace {

TEST(ConfigHash, IgnoresKeyOrderAtEveryDepthButNotArrayOrder) {
  testing::AppFixture fixture;
  auto hash = [&](const std::string& config) {
    // Returns the answer's json text, a quoted hex string, so hashes can be compared as text.
    Answer answer = fixture.call("compute_solve_config_hash", R"({"config":)" + config + "}");
    EXPECT_TRUE(answer.ok) << config;
    return answer.json;
  };
  // sha256 of the canonical text {"a":[2.0,"x"],"b":1}
  EXPECT_EQ(hash(R"({"b":1,"a":[2.0,"x"]})"),
            "\"a4aa3403f0baab228ebd6cd54a0b209d8d3e6b70aa4a1c34663472bfb079a505\"");
  // The same members in another key order, at the top level and inside nested objects, must give
  // the same hash.
  EXPECT_EQ(hash(R"({"x":{"q":1,"p":[1,{"z":0,"y":1}]},"a":true})"),
            hash(R"({"a":true,"x":{"p":[1,{"y":1,"z":0}],"q":1}})"));
  // Array order is kept, so swapping two elements changes the hash.
  EXPECT_NE(hash("[1,2]"), hash("[2,1]"));
  // 66 is the 64 hex digits of a sha256 digest plus the two quotes of the JSON string.
  EXPECT_EQ(hash("null").size(), 66u);
  EXPECT_EQ(fixture.call("compute_solve_config_hash", "{}").error,
            "invalid args `config` for command `compute_solve_config_hash`: command "
            "compute_solve_config_hash missing required key config");
}

}  // namespace
}  // namespace veltraxin::app

namespace veltraxin::app {
namespace {

TEST(LibraryCalls, AnEmptyLibraryAnswersEmptyPagesAndNulls) {
  testing::AppFixture fixture;
  const std::string empty_page = R"({"items":[],"total":0})";
  // An absent filter, null, an empty object and an empty array are all accepted and give the same
  // empty page.
  for (std::string body : {"{}", R"({"filter":null})", R"({"filter":{}})", R"({"filter":[]})"}) {
    EXPECT_EQ(fixture.call("list_solve_library", body).json, empty_page) << body;
  }
  EXPECT_EQ(fixture.call("list_solve_library", R"({"filter":"recent"})").error,
            "invalid args `filter` for command `list_solve_library`: invalid type: string "
            "\"recent\", expected struct SolveLibraryListFilter");
  // An unknown id and an unknown config hash answer null, not an error.
  EXPECT_EQ(fixture.call("load_local_solve_record", R"({"id":"missing"})").json, "null");
  EXPECT_EQ(fixture.call("check_solve_resumable", R"({"configHash":"00ff"})").json, "null");
  EXPECT_EQ(fixture.call("load_local_solve_record", R"({"id":null})").error,
            "invalid args `id` for command `load_local_solve_record`: invalid type: null, "
            "expected a string");
}

TEST(LibraryCalls, WithoutADatabaseEveryStoreCommandAnswersTheStoreText) {
  testing::AppFixture fixture;
  SharedState closed = fixture.state;
  // The fixture's state is copied, so only this table sees the closed database; the fixture's own
  // table keeps working.
  closed.database = std::make_shared<persistence::Database>();  // never opened
  CommandTable table(closed, fixture.app);
  std::promise<Answer> answered;
  auto answer = answered.get_future();
  // The answer comes through a callback, so a promise and future let the test block until it
  // arrives, on whatever thread runs it.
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

namespace veltraxin::app {
namespace {

const std::string kStudy =
    R"({"id":"st-1","name":"BTN vs BB","created_at":"2026-01-02T03:04:05Z",)"
    R"("updated_at":"2026-01-02T03:04:05Z","tags":["srp"],"spot":null,"tree":null,)"
    R"("range_oop":{"combos":{"KhAs":1.0}},"range_ip":null,"is_solved":false,"solve_metadata":null})";

TEST(StudyCalls, StudiesAreStoredAsSentAndNullAnswersWhatIsNotStored) {
  testing::AppFixture fixture;
  EXPECT_EQ(fixture.call("get_study", R"({"id":"st-1"})").json, "null");
  for (std::string body : {"{}", R"({"id":null})", R"({"id":1})"}) {
    EXPECT_EQ(fixture.call("get_study", body)
                  .error.rfind("invalid args `id` for command `get_study`: ", 0),
              0u)
        << body;
  }
  Answer created = fixture.call("create_study", R"({"study":)" + kStudy + "}");
  ASSERT_TRUE(created.ok) << created.error;
  // create_study answers the study under a "study" key, exactly as sent, and get_study answers it
  // as stored.
  EXPECT_EQ(*json::parse(created.json), *json::parse(R"({"study":)" + kStudy + "}"));
  EXPECT_EQ(*json::parse(fixture.call("get_study", R"({"id":"st-1"})").json), *json::parse(kStudy));
  // list_studies takes an empty body.
  EXPECT_EQ(json::parse(fixture.call("list_studies", "").json)->as_array().size(), 1u);

  std::string unknown = kStudy;
  // Only the id changes, so update_study meets an id that is not stored and answers null rather
  // than an error.
  unknown.replace(unknown.find("st-1"), 4, "st-9");
  EXPECT_EQ(fixture.call("update_study", R"({"study":)" + unknown + "}").json, "null");
}

TEST(StudyCalls, SnapshotsTakeDefaultLabelsAndGoWithTheirStudy) {
  testing::AppFixture fixture;
  ASSERT_TRUE(fixture.call("create_study", R"({"study":)" + kStudy + "}").ok);
  // label is a required key even though an empty label is accepted below.
  EXPECT_EQ(fixture.call("create_snapshot", R"({"studyId":"st-1","trigger":"manual"})").error,
            "invalid args `label` for command `create_snapshot`: command create_snapshot missing "
            "required key label");
  EXPECT_EQ(
      fixture.call("create_snapshot", R"({"studyId":"nope","label":"","trigger":"manual"})").error,
      "Study not found: nope");
  struct Case {
    std::string label, trigger, expected_label, expected_trigger;
  };
  // Labels are trimmed, and a blank label takes a default that depends on the trigger. A trigger
  // other than the two known ones is stored as manual.
  std::vector<Case> cases{
      {"  ", "manual", "Snapshot", "manual"},
      {"", "auto_before_solve", "Before re-solve", "auto_before_solve"},
      {" kept ", "whatever", "kept", "manual"},
  };
  for (const auto& c : cases) {
    Answer taken = fixture.call("create_snapshot", R"({"studyId":"st-1","label":")" + c.label +
                                                       R"(","trigger":")" + c.trigger + R"("})");
    ASSERT_TRUE(taken.ok) << taken.error;
    auto snapshot = json::parse(taken.json);
    EXPECT_EQ(snapshot->find("label")->as_string(), c.expected_label);
    EXPECT_EQ(snapshot->find("trigger")->as_string(), c.expected_trigger);
  }
  EXPECT_EQ(
      json::parse(fixture.call("list_snapshots", R"({"studyId":"st-1"})").json)->as_array().size(),
      3u);
  EXPECT_EQ(fixture.call("restore_snapshot", R"({"id":"nope"})").error, "Snapshot not found: nope");

  // delete_study answers the count of studies deleted, 1 and then 0, and the study's snapshots go
  // with it.
  EXPECT_EQ(fixture.call("delete_study", R"({"id":"st-1"})").json, "1");
  EXPECT_EQ(fixture.call("delete_study", R"({"id":"st-1"})").json, "0");
  EXPECT_EQ(fixture.call("list_snapshots", R"({"studyId":"st-1"})").json, "[]");
}

}  // namespace
}  // namespace veltraxin::app
