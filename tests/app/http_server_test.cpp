#include "app/http_server.h"

#include "app/access_token.h"
#include "app/command_table.h"
#include "core/worker_threads.h"

#include <httplib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace veltraxin::app {
namespace {

// A running server on a free port with one test command wired in:
// `compute_spr` answers 1.5 and emits "solve-progress" {"n":<count>}.
class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    hub = std::make_shared<EventHub>();
    AppHandle app(hub, std::make_shared<WorkerThreads>());
    table = std::make_unique<CommandTable>(SharedState{}, app);
    table->set_body("compute_spr", [this](CommandCall& call) -> Result<std::string> {
      (void)call.app().emit("solve-progress", "{\"n\":" + std::to_string(++emitted) + "}");
      return std::string("1.5");
    });
    token = *new_access_token();
    server = std::make_unique<HttpServer>(*table, hub, generate_context(), token);
    port = *server->bind(0);
    listener = std::thread([this] { server->run(); });
    // Wait until the listener accepts.
    for (int i = 0; i < 200; ++i) {
      httplib::Client probe("127.0.0.1", port);
      if (probe.Get("/")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  void TearDown() override {
    server->stop();
    listener.join();
  }

  httplib::Headers with_token(httplib::Headers headers = {}) const {
    headers.emplace("Authorization", "Bearer " + token);
    return headers;
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(std::chrono::seconds(5));
    return c;
  }

  std::shared_ptr<EventHub> hub;
  std::unique_ptr<CommandTable> table;
  std::unique_ptr<HttpServer> server;
  std::string token;
  std::uint16_t port = 0;
  std::thread listener;
  std::atomic<int> emitted{0};
};

TEST_F(ServerFixture, InvokeAnswersOnlyCallersWithTheTokenFromOurOwnOrigin) {
  struct Case {
    std::string name;
    httplib::Headers headers;
    std::string path;
    int status;
    std::string body;
  };
  std::string own_origin = "http://127.0.0.1:" + std::to_string(port);
  std::vector<Case> cases{
      {"bearer token", with_token(), "/invoke/compute_spr", 200, "1.5"},
      {"page origin", with_token({{"Origin", own_origin}}), "/invoke/compute_spr", 200, "1.5"},
      {"cookie",
       {{"Cookie", "theme=dark; veltraxin_token=" + token}},
       "/invoke/compute_spr",
       200,
       "1.5"},
      {"no token", {}, "/invoke/compute_spr", 401, "\"Missing or wrong access token\""},
      {"wrong token",
       {{"Authorization", "Bearer " + std::string(64, '0')}},
       "/invoke/compute_spr",
       401,
       "\"Missing or wrong access token\""},
      {"foreign origin", with_token({{"Origin", "https://evil.example"}}), "/invoke/compute_spr",
       403, "\"Requests are accepted only from this server's own address\""},
      {"unknown command", with_token(), "/invoke/compute_SPR", 404,
       "\"Command compute_SPR not found\""},
      {"command not built yet", with_token(), "/invoke/infer_tournament_state", 400,
       "\"Command infer_tournament_state is not available in this build\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto response = client().Post(c.path.c_str(), c.headers, "{}", "application/json");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->body, c.body);
  }
}

TEST_F(ServerFixture, OctetStreamBodyIsTheRawBytePayload) {
  auto response = client().Post("/invoke/pause_solve", with_token(), std::string("\x00\x01", 2),
                                "application/octet-stream");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 400);
  EXPECT_EQ(response->body,
            "\"invalid args `solveId` for command `pause_solve`: command pause_solve expected a "
            "value for key solveId but the IPC call used a bytes payload\"");
}

TEST_F(ServerFixture, ForeignHostIsRefusedEvenWithTheToken) {
  // A DNS-rebinding page reaches us under its own host name.
  auto c = client();
  httplib::Headers headers = with_token({{"Host", "evil.example:" + std::to_string(port)}});
  auto response = c.Post("/invoke/compute_spr", headers, "{}", "application/json");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 403);
}

TEST_F(ServerFixture, OpeningThePageWithTheTokenSetsTheCookieAndThePolicy) {
  auto refused = client().Get("/");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);

  auto page = client().Get(("/?token=" + token).c_str());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("Veltraxin core " VELTRAXIN_VERSION), std::string::npos);
  EXPECT_NE(page->get_header_value("Set-Cookie").find("veltraxin_token=" + token),
            std::string::npos);
  EXPECT_NE(page->get_header_value("Set-Cookie").find("HttpOnly"), std::string::npos);
  EXPECT_EQ(page->get_header_value("Content-Security-Policy").rfind("default-src 'self';", 0), 0u);
}

TEST_F(ServerFixture, EventsStreamCarriesEmittedEvents) {
  std::string received;
  std::atomic<bool> got_event{false};
  std::thread reader([&] {
    auto c = client();
    c.Get("/events", with_token(), [&](const char* data, std::size_t length) {
      received.append(data, length);
      if (received.find("\n\n") != std::string::npos) {
        got_event = true;
        return false;  // one event is enough
      }
      return true;
    });
  });
  // The stream subscribes asynchronously: emit until the reader has one.
  for (int i = 0; i < 400 && !got_event; ++i) {
    client().Post("/invoke/compute_spr", with_token(), "{}", "application/json");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reader.join();
  ASSERT_TRUE(got_event);
  EXPECT_EQ(received.rfind("event: solve-progress\ndata: {\"n\":", 0), 0u) << received;
}

TEST_F(ServerFixture, StopEndsOpenEventStreams) {
  std::atomic<bool> stream_ended{false};
  std::thread reader([&] {
    auto c = client();
    c.Get("/events", with_token(), [&](const char*, std::size_t) { return true; });
    stream_ended = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  server->stop();
  reader.join();
  EXPECT_TRUE(stream_ended);
}

TEST(AccessFile, HoldsPortAndTokenReadableOnlyByTheUser) {
  auto folder =
      std::filesystem::temp_directory_path() / ("veltraxin-access-" + std::to_string(::getpid()));
  auto file = folder / "serve-access.json";
  ASSERT_TRUE(write_access_file(file, 4711, "abc123").ok());
  ASSERT_TRUE(write_access_file(file, 4712, "def456").ok());  // replaces the old one
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "{\"port\":4712,\"token\":\"def456\"}\n");
  std::filesystem::remove_all(folder);
}

TEST(AccessToken, IsFreshRandomHexEachTime) {
  auto first = new_access_token();
  auto second = new_access_token();
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first->size(), 64u);
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(token_matches(*first, *first));
  EXPECT_FALSE(token_matches(first->substr(1), *first));
}

}  // namespace
}  // namespace veltraxin::app
