// Publishing a library record through the command table, against a fake
// platform on 127.0.0.1.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "app/command_table.h"
#include "commands/plexon.h"
#include "core/log.h"
#include "domain/tree_builder.h"
#include "persistence/solve_library_store.h"
#include "support/app_fixture.h"
#include "support/fake_cloud_service.h"
#include "support/json_outcomes.h"

namespace veltraxin::commands {
namespace {

// These are the request paths the fake platform answers; the tests compare them against the paths
// it recorded.
constexpr const char* kLogin = "/api/auth/desktop/login";
constexpr const char* kPublish = "/api/solver/desktop-publish";
// A JSON fragment spliced into command bodies. NeitherPasswordNorTokenReachesAnyLogRecord searches
// the logs for its password.
constexpr const char* kCreds = R"("creds":{"email":"ann@example.com","password":"hunter2-secret"})";
// The token the fake login hands out. It is expected in the publish request's Authorization header
// and never in a log record.
constexpr const char* kToken = "tok-5f1c-secret";

// Builds a minimal record with a small tree and one combo per side. The publish request carries
// only the exact fingerprint passed in here.
persistence::SolveLibraryRecord library_record(const std::string& id, const std::string& exact) {
  persistence::SolveLibraryRecord r;
  r.spot.stack_effective = 100;
  r.spot.pot_initial = 10;
  r.tree = domain::build_game_tree(r.spot, domain::BetSizeRule{{0.5}, false, 1, std::nullopt});
  r.range_oop.combos = {{"AsKs", 1.0}};
  r.range_ip.combos = {{"QhQd", 0.5}};
  r.summary.id = id;
  r.summary.exact_fingerprint = exact;
  r.summary.family_fingerprint = "fam";
  return r;
}

// The application's table with `PLEXON_URL` pointing at the fake platform.
class PublishCalls : public ::testing::Test {
 protected:
  // The shared state is copied, so only this table sees the fake platform's URL. Extra slashes are
  // appended before normalising, and the exact request paths checked later show that they never
  // reach a request. Row rec-1, with fingerprint exact-1, is the record most tests publish.
  void SetUp() override {
    app::SharedState state = fixture.state;
    state.plexon_url = std::make_shared<const PlexonUrl>(normalise_plexon_url(service.base() + "//"));
    table = std::make_unique<app::CommandTable>(state, fixture.app);
    ASSERT_TRUE(persistence::upsert_library_row(*fixture.state.database, library_record("rec-1", "exact-1")).ok());
  }

  // Goes through the command table the way a frontend call would. The callback fulfils a promise,
  // so get() blocks until the command answers.
  app::Answer call(const std::string& body) {
    std::promise<app::Answer> answered;
    auto answer = answered.get_future();
    app::invoke_or_reject(*table, "plexon_publish_solve", app::CallPayload{false, body},
                          [&answered](app::Answer a) { answered.set_value(std::move(a)); });
    return answer.get();
  }

  // Lists the paths of the requests the fake platform received, in order.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : service.requests()) out.push_back(r.path);
    return out;
  }

  testing::FakeCloudService service;
  testing::AppFixture fixture;
  std::unique_ptr<app::CommandTable> table;
};

// One command makes two requests, login and then publish, in that order.
TEST_F(PublishCalls, LogsInThenPublishesTheFingerprintWithTheBearerToken) {
  service.answer(kLogin, 200, std::string(R"({"token":")") + kToken + R"(","expiresIn":3600})");
  service.answer(kPublish, 200, R"({"published":true,"remoteId":"r9","publishStatus":"live"})");
  auto before = persistence::load_library_record_by_id(*fixture.state.database, "rec-1");

  auto answer = call(std::string(R"({"recordId":"rec-1",)") + kCreds + "}");
  ASSERT_TRUE(answer.ok) << answer.error;
  // Optional fields the platform left out come back as null, so the answer always has all six
  // keys.
  EXPECT_EQ(answer.json,
            R"({"published":true,"remoteId":"r9","publishStatus":"live","publishedLabSlug":null,)"
            R"("planRequired":null,"publicationBlockedReason":null})");

  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, kLogin);
  EXPECT_EQ(seen[0].body, R"({"email":"ann@example.com","password":"hunter2-secret"})");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  // The login request sends no Authorization header; only the publish request carries the bearer
  // token.
  EXPECT_EQ(seen[0].header("Authorization"), "");
  EXPECT_EQ(seen[1].path, kPublish);
  EXPECT_EQ(seen[1].body, R"({"exactFingerprint":"exact-1"})");
  EXPECT_EQ(seen[1].header("Authorization"), std::string("Bearer ") + kToken);
  // No User-Agent header is sent.
  EXPECT_EQ(seen[1].header("User-Agent"), "");

  // The platform's answer changes nothing locally.
  auto after = persistence::load_library_record_by_id(*fixture.state.database, "rec-1");
  // The stored row is compared before and after, showing that publishing writes nothing locally.
  ASSERT_TRUE(before.ok() && after.ok());
  EXPECT_EQ(*before, *after);
}

// The reply's keys arrive in a different order from the answer's; the answer lists them in a fixed
// order.
TEST_F(PublishCalls, AFullReplyIsPassedOnFieldForField) {
  service.answer(kLogin, 200, R"({"token":"t"})");
  service.answer(kPublish, 200,
                 R"({"publicationBlockedReason":"plan","published":false,"remoteId":"r",)"
                 R"("publishStatus":"blocked","planRequired":"pro","publishedLabSlug":"lab-1"})");
  auto answer = call(std::string(R"({"recordId":"rec-1",)") + kCreds + "}");
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.json,
            R"({"published":false,"remoteId":"r","publishStatus":"blocked","publishedLabSlug":"lab-1",)"
            R"("planRequired":"pro","publicationBlockedReason":"plan"})");
}

// The cases show the rule. A non-2xx reply whose JSON has a string "error" becomes "[status]
// text"; anything else becomes "[status] Login failed" or "[status] Publish failed". A 2xx reply
// that cannot be parsed gives "Failed to parse ... response:". Any login failure stops before the
// publish request.
TEST_F(PublishCalls, PlatformFailuresFollowTheErrorRule) {
  struct Case {
    int login_status;
    std::string login_body;
    int publish_status;
    std::string publish_body;
    std::string error;  // a prefix of the command's error text
    std::vector<std::string> paths;
  };
  const std::string ok_login = R"({"token":"t"})";
  const std::vector<Case> cases{
      {401, R"({"error":"bad creds"})", 200, "", "[401] bad creds", {kLogin}},
      {401, "oops", 200, "", "[401] Login failed", {kLogin}},
      {500, R"({"error":7})", 200, "", "[500] Login failed", {kLogin}},
      {403, R"(["error"])", 200, "", "[403] Login failed", {kLogin}},
      {200, "{}", 200, "", "Failed to parse login response: missing field `token`", {kLogin}},
      {200, R"({"token":null})", 200, "", "Failed to parse login response: ", {kLogin}},
      {200, "not json", 200, "", "Failed to parse login response: ", {kLogin}},
      // A token that would smuggle a header of its own is never sent.
      {200, R"({"token":"t\r\nX-Injected: 1"})", 200, "",
       "Network error during publish: header holds a line break", {kLogin}},
      {200, ok_login, 402, R"({"error":"plan required"})", "[402] plan required", {kLogin, kPublish}},
      {200, ok_login, 500, "<html>boom</html>", "[500] Publish failed", {kLogin, kPublish}},
      {200, ok_login, 200, R"({"published":true,"remoteId":"r"})",
       "Failed to parse publish response: missing field `publishStatus`", {kLogin, kPublish}},
      {200, ok_login, 200, R"({"published":"true","remoteId":"r","publishStatus":"s"})",
       "Failed to parse publish response: invalid type", {kLogin, kPublish}},
      {200, ok_login, 200, R"({"published":true,"remote_id":"r","publishStatus":"s"})",
       "Failed to parse publish response: missing field `remoteId`", {kLogin, kPublish}},
  };
  // Each case gets a fresh fake platform, so its request list holds only that case's calls. The
  // command function is called directly, without the table.
  for (const Case& c : cases) {
    testing::FakeCloudService platform;
    platform.answer(kLogin, c.login_status, c.login_body);
    platform.answer(kPublish, c.publish_status, c.publish_body);
    auto result = plexon_publish_solve(*fixture.state.database, PlexonUrl{platform.base()}, "rec-1",
                                       plexon_publish::PlexonCreds{"a@b.c", "pw"});
    ASSERT_FALSE(result.ok()) << c.login_body << " / " << c.publish_body;
    // rfind(..., 0) == 0 checks that the message starts with the expected text.
    EXPECT_EQ(result.error().message.rfind(c.error, 0), 0u) << result.error().message;
    std::vector<std::string> seen;
    for (const auto& r : platform.requests()) seen.push_back(r.path);
    EXPECT_EQ(seen, c.paths) << c.error;
  }
}

// The largest growth of this process's resident memory while `run` runs,
// sampled every few milliseconds from /proc/self/statm.
template <class Run>
std::size_t resident_growth_during(Run run) {
  // The second field of statm is the resident page count, and multiplying by the page size turns
  // it into bytes.
  const auto resident = [] {
    std::ifstream statm("/proc/self/statm");
    std::size_t total_pages = 0, resident_pages = 0;
    statm >> total_pages >> resident_pages;
    return resident_pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  };
  const std::size_t before = resident();
  std::atomic<bool> done{false};
  std::size_t peak = before;
  // Samples every 5 ms until done is set. peak is read only after join, once the sampler has
  // stopped writing it.
  std::thread sampler([&] {
    while (!done.load()) {
      peak = std::max(peak, resident());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  run();
  done = true;
  sampler.join();
  // One last sample is taken after join, in case the growth happened after the sampler's final
  // check.
  return std::max(peak, resident()) - before;
}

// A reply past 4 MiB, whether endless or a fixed 5 MB, ends as a network error. A 1 MB error text
// stays under that cap, but the message keeps only its first 200 characters plus an ellipsis. The
// last case counts characters, not bytes: 200 two-byte "é" make 400 bytes, all kept.
TEST_F(PublishCalls, AnEndlessOrHugeReplyEndsQuicklyWithAShortError) {
  const std::string ok_login = R"({"token":"t"})";
  const std::string too_large = "reply larger than 4 MiB";
  struct Case {
    std::string name;
    std::function<void(testing::FakeCloudService&)> platform_answers;
    std::string error;
  };
  const std::vector<Case> cases{
      {"endless login",
       [](testing::FakeCloudService& p) { p.stream_endlessly(kLogin, 200); },
       "Network error during login: " + too_large},
      {"endless publish",
       [&](testing::FakeCloudService& p) {
         p.answer(kLogin, 200, ok_login);
         p.stream_endlessly(kPublish, 200);
       },
       "Network error during publish: " + too_large},
      {"endless refusal",
       [&](testing::FakeCloudService& p) {
         p.answer(kLogin, 200, ok_login);
         p.stream_endlessly(kPublish, 500);
       },
       "Network error during publish: " + too_large},
      {"5 MB refusal",
       [&](testing::FakeCloudService& p) {
         p.answer(kLogin, 200, ok_login);
         p.answer(kPublish, 500, std::string(5'000'000, '<'));
       },
       "Network error during publish: " + too_large},
      {"1 MB refusal text",
       [&](testing::FakeCloudService& p) {
         p.answer(kLogin, 200, ok_login);
         p.answer(kPublish, 500, R"({"error":")" + std::string(1'000'000, 'y') + R"("})");
       },
       "[500] " + std::string(200, 'y') + "\u2026"},
      {"long login refusal in other letters",
       [](testing::FakeCloudService& p) {
         std::string text;
         for (int i = 0; i < 300; ++i) text += "\u00e9";
         p.answer(kLogin, 401, R"({"error":")" + text + R"("})");
       },
       [] {
         std::string text = "[401] ";
         for (int i = 0; i < 200; ++i) text += "\u00e9";
         return text + "\u2026";
       }()},
  };
  for (const Case& c : cases) {
    testing::FakeCloudService platform;
    c.platform_answers(platform);
    // The result starts as an error, so a run that never assigns it still fails the ok check.
    Result<plexon_publish::PublishResult> result = Error{"not run"};
    const auto started = std::chrono::steady_clock::now();
    const std::size_t growth = resident_growth_during([&] {
      result = plexon_publish_solve(*fixture.state.database, PlexonUrl{platform.base()}, "rec-1",
                                    plexon_publish::PlexonCreds{"a@b.c", "pw"});
    });
    // Each case must end within 5 s and grow resident memory by less than 100 << 20 bytes
    // (104,857,600).
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.name;
    EXPECT_LT(growth, std::size_t{100} << 20) << c.name;
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_LT(result.error().message.size(), 1024u) << c.name;
    EXPECT_EQ(result.error().message, c.error) << c.name;
  }
}

// A missing id and a record whose runouts were sampled (12 of 48) are both rejected before any
// request is made.
TEST_F(PublishCalls, RecordsThatCannotBePublishedSendNoRequest) {
  auto sampled = library_record("rec-s", "exact-s");
  sampled.summary.runout_mode = persistence::LibraryRunoutMode::ApproximateSampled;
  sampled.summary.runouts_used = 12;
  sampled.summary.runouts_total = 48;
  ASSERT_TRUE(persistence::upsert_library_row(*fixture.state.database, sampled).ok());
  service.answer(kLogin, 200, R"({"token":"t"})");

  EXPECT_EQ(call(std::string(R"({"recordId":"nope",)") + kCreds + "}").error,
            "Solve record not found: nope");
  EXPECT_EQ(call(std::string(R"({"recordId":"rec-s",)") + kCreds + "}").error,
            "Cannot publish solve rec-s, to Plexon: runout fan-out was truncated to 12/48x cards. "
            "Re-solve with full runout enumeration (Settings → Advanced → Runout enumeration → "
            "FULL) before publishing.");
  // Login is answered, yet no request arrives, which shows both checks run before connecting.
  EXPECT_TRUE(service.requests().empty());
}

// Plain http to a non-loopback host fails before any connection and is reported as a login network
// error.
TEST_F(PublishCalls, PlainHttpToAnotherMachineIsRefusedBeforeConnecting) {
  auto result = plexon_publish_solve(*fixture.state.database,
                                     normalise_plexon_url("http://plexon.example.com/"), "rec-1",
                                     plexon_publish::PlexonCreds{"a@b.c", "pw"});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message,
            "Network error during login: plain http is allowed only for loopback hosts: "
            "http://plexon.example.com");

  // The service is destroyed at the end of this block, so the call below targets a port it no
  // longer listens on and must fail with a login network error.
  int closed_port = 0;
  {
    testing::FakeCloudService gone;
    closed_port = gone.port();
  }
  auto refused = plexon_publish_solve(
      *fixture.state.database, PlexonUrl{"http://127.0.0.1:" + std::to_string(closed_port)},
      "rec-1", plexon_publish::PlexonCreds{"a@b.c", "pw"});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message.rfind("Network error during login: ", 0), 0u);
}

// Credentials are accepted as an object, where extra fields are ignored, or as a two-element array
// of email and password. Both forms reach the login, whose 401 answer proves they parsed; every
// other shape fails argument parsing with the prefixed message.
TEST_F(PublishCalls, CredentialsReadAsAnObjectOrAPairAndAreRefusedOtherwise) {
  service.answer(kLogin, 401, R"({"error":"no"})");
  struct Case {
    std::string creds;
    std::string error;
  };
  const std::string prefix = "invalid args `creds` for command `plexon_publish_solve`: ";
  const std::vector<Case> cases{
      {R"({"email":"a","password":"b","remember":true})", "[401] no"},
      {R"(["a","b"])", "[401] no"},
      {R"({"email":"a"})", prefix + "missing field `password`"},
      {R"({})", prefix + "missing field `email`"},
      {R"([])", prefix + "invalid length 0, expected struct PlexonCreds with 2 elements"},
      {R"(["a"])", prefix + "invalid length 1, expected struct PlexonCreds with 2 elements"},
      {R"(["a","b","c"])", prefix + "invalid length 3, expected fewer elements in array"},
      {R"([5,"b"])", prefix + "invalid type: integer `5`, expected a string"},
      {R"(5)", prefix + "invalid type: integer `5`, expected struct PlexonCreds"},
  };
  for (const Case& c : cases) {
    auto answer = call(R"({"recordId":"rec-1","creds":)" + c.creds + "}");
    EXPECT_EQ(answer.error, c.error) << c.creds;
  }
}

// Trace level captures the most records. The filter is reset to info before the assertions, so a
// failing assertion cannot skip the reset.
TEST_F(PublishCalls, NeitherPasswordNorTokenReachesAnyLogRecord) {
  log::Capture capture;
  ASSERT_TRUE(log::set_filter("trace"));
  service.answer(kLogin, 200, std::string(R"({"token":")") + kToken + "\"}");
  service.answer(kPublish, 200, R"({"published":true,"remoteId":"r","publishStatus":"s"})");
  auto answer = call(std::string(R"({"recordId":"rec-1",)") + kCreds + "}");
  log::set_filter("info");
  ASSERT_TRUE(answer.ok) << answer.error;
  // A non-empty capture keeps the loop below from passing vacuously.
  ASSERT_FALSE(capture.records().empty());
  for (const auto& record : capture.records()) {
    EXPECT_EQ(record.message.find("hunter2-secret"), std::string::npos) << record.message;
    EXPECT_EQ(record.message.find(kToken), std::string::npos) << record.message;
  }
}

}  // namespace
}  // namespace veltraxin::commands
