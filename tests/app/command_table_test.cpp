/*
 * Tests the command table that maps a command name and a JSON or bytes payload to an Answer. The
 * fixture builds a recording app and a table over it, and call() waits on a promise, so one helper
 * serves both commands answered on the calling thread and those answered later from a worker task.
 * Most tests swap in their own bodies with set_body to show how arguments decode, in what order
 * keys are checked, and how each kind of outcome (a value, an error, a thrown exception, a missing
 * body) becomes the Answer's ok, not_found, error and json fields.
 */
#include "app/command_table.h"

#include "core/worker_threads.h"
#include "json/record.h"
#include "support/recording_events.h"

#include <gtest/gtest.h>

#include <future>
#include <new>
#include <set>
#include <thread>

namespace veltraxin::app {

// A two-field record, to show how record arguments decode.
struct Creds {
  std::string email;
  std::string password;
};

}  // namespace veltraxin::app

// The name is what the decode errors print ("expected struct PlexonCreds"), and the field order is
// what gives the array form its meaning: ["a@b","pw"] decodes as email, then password.
template <>
struct veltraxin::json::RecordForm<veltraxin::app::Creds> {
  static constexpr std::string_view name = "PlexonCreds";
  static constexpr auto fields = std::make_tuple(json::required("email", &app::Creds::email),
                                                 json::required("password", &app::Creds::password));
};

namespace veltraxin::app {
namespace {

class CommandTableTest : public ::testing::Test {
 protected:
  // Members are built in their declared order, so the sink exists before the app that records into
  // it, and the app exists before the table that takes it.
  CommandTableTest()
      : sink(std::make_shared<testing::RecordingEventSink>()),
        app(testing::recording_app(sink)),
        table(SharedState{}, app) {}

  // Waiting for the workers to go idle lets any task still running a body that refers to test
  // locals or to the fixture finish before they are destroyed.
  ~CommandTableTest() override { app.workers()->wait_idle(); }

  // The callback may run on a worker thread after invoke_or_reject returns; get() blocks until it
  // fires, so a command that never answers would hang the test.
  Answer call(const std::string& name, std::string body, bool bytes = false) {
    std::promise<Answer> answered;
    auto answer = answered.get_future();
    invoke_or_reject(table, name, CallPayload{bytes, std::move(body)},
                     [&answered](Answer a) { answered.set_value(std::move(a)); });
    return answer.get();
  }

  std::shared_ptr<testing::RecordingEventSink> sink;
  AppHandle app;
  CommandTable table;
};

// The table knows exactly 91 names, the set shows none repeats, and each is between 9 and 33
// characters long.
TEST(CommandNames, AreTheNinetyOneUniqueNames) {
  auto names = command_names();
  std::set<std::string_view> unique(names.begin(), names.end());
  EXPECT_EQ(names.size(), 91u);
  EXPECT_EQ(unique.size(), 91u);
  for (std::string_view name : names) {
    EXPECT_GE(name.size(), 9u) << name;
    EXPECT_LE(name.size(), 33u) << name;
  }
}

TEST_F(CommandTableTest, NamesMatchExactly) {
  // Lookup is exact: a different case, a leading or trailing space, a prefix or the empty string
  // all count as unknown. error holds the plain text and json holds the same text as a JSON
  // string.
  for (std::string name : {"Compute_spr", "compute_spr ", " compute_spr", "compute", ""}) {
    Answer answer = call(name, "{}");
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.not_found);
    EXPECT_EQ(answer.error, "Command " + name + " not found");
    EXPECT_EQ(answer.json, "\"Command " + name + " not found\"");
  }
}

TEST_F(CommandTableTest, ArgumentFailuresNameTheKeyAndTheCommand) {
  // Reads, in this order: recordId (text), creds (record), decisionIndex
  // (u64), forceRefresh (optional bool).
  table.set_body("plexon_publish_solve", [](CommandCall& c) -> Result<std::string> {
    VX_TRY(auto id, c.arg<std::string>("recordId"));
    VX_TRY(auto creds, c.arg<Creds>("creds"));
    VX_TRY(auto index, c.arg<std::uint64_t>("decisionIndex"));
    VX_TRY(auto refresh, c.optional_arg<bool>("forceRefresh"));
    return write_json(id + "|" + creds.email + "|" + creds.password + "|" + std::to_string(index) +
                      "|" + (refresh ? (*refresh ? "true" : "false") : "none"));
  });
  const std::string ok_creds = R"("creds":{"email":"a@b","password":"pw"})";
  struct Case {
    std::string body;
    std::string expected;  // the answer's JSON
  };
  // Keys are read in the body's order, so the first bad or missing one is the one reported: "{}"
  // fails on recordId, not on the keys after it. A null forceRefresh counts as absent, an extra
  // key is ignored, creds may come as an object or as a two-element array, and a "[]" body reports
  // recordId as missing, just as "{}" does.
  std::vector<Case> cases{
      {R"({"recordId":"r1",)" + ok_creds + R"(,"decisionIndex":3})", R"("r1|a@b|pw|3|none")"},
      {R"({"recordId":"r1",)" + ok_creds + R"(,"decisionIndex":3,"forceRefresh":null})",
       R"("r1|a@b|pw|3|none")"},
      {R"({"recordId":"r1","creds":["a@b","pw"],"decisionIndex":0,"forceRefresh":true,"extra":1})",
       R"("r1|a@b|pw|0|true")"},
      {"{}",
       "\"invalid args `recordId` for command `plexon_publish_solve`: command "
       "plexon_publish_solve missing required key recordId\""},
      {"[]",
       "\"invalid args `recordId` for command `plexon_publish_solve`: command "
       "plexon_publish_solve missing required key recordId\""},
      {R"({"recordId":"r1"})",
       "\"invalid args `creds` for command `plexon_publish_solve`: command plexon_publish_solve "
       "missing required key creds\""},
      {R"({"recordId":null,)" + ok_creds + "}",
       "\"invalid args `recordId` for command `plexon_publish_solve`: invalid type: null, "
       "expected a string\""},
      {R"({"recordId":7,)" + ok_creds + "}",
       "\"invalid args `recordId` for command `plexon_publish_solve`: invalid type: integer `7`, "
       "expected a string\""},
      {R"({"recordId":"r1","creds":["a@b"]})",
       "\"invalid args `creds` for command `plexon_publish_solve`: invalid length 1, expected "
       "struct PlexonCreds with 2 elements\""},
      {R"({"recordId":"r1","creds":["a@b","pw","x"]})",
       "\"invalid args `creds` for command `plexon_publish_solve`: invalid length 3, expected "
       "fewer elements in array\""},
      {R"({"recordId":"r1","creds":{"email":"a@b"}})",
       "\"invalid args `creds` for command `plexon_publish_solve`: missing field `password`\""},
      {R"({"recordId":"r1","creds":"a@b"})",
       "\"invalid args `creds` for command `plexon_publish_solve`: invalid type: string "
       "\\\"a@b\\\", expected struct PlexonCreds\""},
      {R"({"recordId":"r1",)" + ok_creds + R"(,"decisionIndex":-1})",
       "\"invalid args `decisionIndex` for command `plexon_publish_solve`: invalid value: "
       "integer `-1`, expected u64\""},
      {R"({"recordId":"r1",)" + ok_creds + R"(,"decisionIndex":"3"})",
       "\"invalid args `decisionIndex` for command `plexon_publish_solve`: invalid type: string "
       "\\\"3\\\", expected u64\""},
      {R"({"recordId":"r1",)" + ok_creds + R"(,"decisionIndex":1,"forceRefresh":"yes"})",
       "\"invalid args `forceRefresh` for command `plexon_publish_solve`: invalid type: string "
       "\\\"yes\\\", expected a boolean\""},
  };
  for (const auto& c : cases) {
    Answer answer = call("plexon_publish_solve", c.body);
    EXPECT_EQ(answer.json, c.expected) << c.body;
    // ok is derived from the expected text: every case whose JSON starts with "invalid args" must
    // fail, and every other case must succeed.
    EXPECT_EQ(answer.ok, c.expected.rfind("\"invalid args", 0) != 0) << c.body;
  }
}

TEST_F(CommandTableTest, BytesPayloadIsRefusedByCommandsThatReadArguments) {
  table.set_body("get_study", [](CommandCall& c) -> Result<std::string> {
    VX_TRY(auto id, c.arg<std::string>("id"));
    return write_json(id);
  });
  table.set_body("cancel_analysis", [](CommandCall& c) -> Result<std::string> {
    VX_TRY(auto id, c.optional_arg<std::string>("importedHandId"));
    return json_null();
  });
  table.set_body("list_studies", [](CommandCall&) -> Result<std::string> { return "[]"; });
  // A bytes payload fails as soon as a body asks for any key, even an optional one, and the error
  // names that key; a body that reads no arguments never sees the payload and answers as usual.
  EXPECT_EQ(call("get_study", "\x01\x02", /*bytes=*/true).error,
            "invalid args `id` for command `get_study`: command get_study expected a value for "
            "key id but the IPC call used a bytes payload");
  EXPECT_EQ(call("cancel_analysis", "\x01", /*bytes=*/true).error,
            "invalid args `importedHandId` for command `cancel_analysis`: command cancel_analysis "
            "expected a value for key importedHandId but the IPC call used a bytes payload");
  Answer no_arguments = call("list_studies", "\x01", /*bytes=*/true);
  EXPECT_TRUE(no_arguments.ok);
  EXPECT_EQ(no_arguments.json, "[]");
}

TEST_F(CommandTableTest, BodyOutcomesReachThePageUnchanged) {
  // The four outcomes: a value reaches json with ok set; make_error gives ok false and not_found
  // false, with the message quoted; a thrown InvariantError becomes "Command X failed: message";
  // and an empty CommandBody reads as not available.
  table.set_body("pause_solve", [](CommandCall&) -> Result<std::string> { return json_null(); });
  table.set_body("cancel_solve", [](CommandCall&) -> Result<std::string> {
    return make_error("Solve not found or not running");
  });
  table.set_body("resume_solve", [](CommandCall&) -> Result<std::string> {
    throw InvariantError("slot without status");
  });
  Answer nothing = call("pause_solve", "{}");
  EXPECT_TRUE(nothing.ok);
  EXPECT_EQ(nothing.json, "null");
  Answer refused = call("cancel_solve", "{}");
  EXPECT_FALSE(refused.ok);
  EXPECT_FALSE(refused.not_found);
  EXPECT_EQ(refused.json, "\"Solve not found or not running\"");
  EXPECT_EQ(call("resume_solve", "{}").error, "Command resume_solve failed: slot without status");
  table.set_body("infer_tournament_state", CommandBody{});
  EXPECT_EQ(call("infer_tournament_state", "{}").error,
            "Command infer_tournament_state is not available in this build");
  // Only the prefix is checked, because the parser's own detail follows it.
  EXPECT_EQ(
      call("pause_solve", "{\"solveId\":").error.rfind("Command arguments are not valid JSON: ", 0),
      0u);
  EXPECT_TRUE(call("pause_solve", "").ok);  // an empty body is an empty argument object
}

TEST_F(CommandTableTest, ACommandThatRunsOutOfMemorySaysSoInWords) {
  // One command answered on the caller's thread, one from a task.
  for (std::string name : {"list_imported_hands", "get_spot_explanation"}) {
    SCOPED_TRACE(name);
    table.set_body(name, [](CommandCall&) -> Result<std::string> { throw std::bad_alloc(); });
    Answer answer = call(name, "{}");
    EXPECT_FALSE(answer.ok);
    EXPECT_FALSE(answer.not_found);
    EXPECT_EQ(answer.error, "Not enough memory to run " + name);
    EXPECT_EQ(answer.json, "\"Not enough memory to run " + name + "\"");
  }
  // The table answers the next call as usual.
  EXPECT_EQ(call("compute_spr", R"({"stackEffective":1000,"pot":0})").json, "0.0");
}

TEST_F(CommandTableTest, AsynchronousCommandsAnswerFromATaskAndSyncOnesOnTheCaller) {
  std::promise<std::thread::id> task_thread;
  std::promise<void> release;
  auto released = release.get_future().share();
  // The body reports its thread, then blocks until released. If the command ran on the caller's
  // thread, invoke would not return, and the compute_spr call below could never run.
  table.set_body("get_spot_explanation", [&](CommandCall&) -> Result<std::string> {
    task_thread.set_value(std::this_thread::get_id());
    released.wait();
    return std::string("\"explained\"");
  });
  std::thread::id sync_thread;
  table.set_body("compute_spr", [&](CommandCall&) -> Result<std::string> {
    sync_thread = std::this_thread::get_id();
    return std::string("1.0");
  });

  std::promise<Answer> answered;
  auto answer = answered.get_future();
  bool handled = table.invoke("get_spot_explanation", CallPayload{false, "{}"},
                              [&](Answer a) { answered.set_value(std::move(a)); });
  EXPECT_TRUE(handled);  // handed to its task before the body has run to its end
  // get() waits until the body has actually started, so the check compares real threads.
  EXPECT_NE(task_thread.get_future().get(), std::this_thread::get_id());
  // The command thread is free for the next call meanwhile.
  EXPECT_TRUE(call("compute_spr", "{}").ok);
  EXPECT_EQ(sync_thread, std::this_thread::get_id());
  release.set_value();
  EXPECT_EQ(answer.get().json, "\"explained\"");
}

TEST_F(CommandTableTest, ComputeSprDividesTheStackByThePot) {
  struct Case {
    std::string body;
    std::string expected;
  };
  std::vector<Case> cases{
      {R"({"stackEffective":1000,"pot":300})", "3.3333333333333335"},
      {R"({"stackEffective":1000,"pot":0})", "0.0"},
      {R"({"stackEffective":0,"pot":50})", "0.0"},
      {R"({"stackEffective":-1,"pot":50})",
       "\"invalid args `stackEffective` for command `compute_spr`: invalid value: integer `-1`, "
       "expected u64\""},
      {R"({"stackEffective":10,"pot":100.5})",
       "\"invalid args `pot` for command `compute_spr`: invalid type: floating point `100.5`, "
       "expected u64\""},
      {R"({"stackEffective":10})",
       "\"invalid args `pot` for command `compute_spr`: command compute_spr missing required key "
       "pot\""},
  };
  for (const auto& c : cases) EXPECT_EQ(call("compute_spr", c.body).json, c.expected) << c.body;
}

TEST_F(CommandTableTest, HugeValuesComeBackCutShortInErrorTexts) {
  // The 50-million-character value is cut to its first 200 characters plus an ellipsis wherever an
  // error quotes it, so the whole message stays under 500 bytes. An unknown command name is cut
  // the same way.
  const std::string huge(50'000'000, 'x');
  const std::string clipped = std::string(200, 'x') + "\u2026";
  Answer wrong_kind = call("compute_spr", "{\"stackEffective\":\"" + huge + "\",\"pot\":1}");
  ASSERT_FALSE(wrong_kind.ok);
  EXPECT_NE(wrong_kind.error.find("string \"" + clipped + "\""), std::string::npos)
      << wrong_kind.error.substr(0, 400);
  EXPECT_LT(wrong_kind.error.size(), 500u);

  Answer unknown = call(huge, "{}");
  ASSERT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error, "Command " + clipped + " not found");
}

}  // namespace
}  // namespace veltraxin::app
