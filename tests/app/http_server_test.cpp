/*
 * Runs the app's HTTP server end to end with real requests. The fixture builds a CommandTable
 * holding one test command and serves it through HttpServer on a free loopback port from a
 * background thread. Requests then come from httplib clients or a raw socket. The tests check who
 * may call (bearer token, cookie, Origin and Host checks) and the JSON status and body of answers
 * and refusals. They also check the headers on every answer, the server-sent event stream fed by
 * the shared EventHub, the body and stream limits, and that stop() ends the listener. TearDown
 * always stops the server and joins the listener thread. Two standalone tests cover the access
 * file and token helpers.
 */
#include "app/http_server.h"

#include "app/access_token.h"
#include "app/command_table.h"
#include "core/worker_threads.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <new>
#include <thread>

namespace veltraxin::app {
namespace {

// A handler that runs out of memory before any command body runs, as when
// the call's task cannot be queued.
class OutOfMemoryHandler : public CommandHandler {
 public:
  // Throwing from invoke means no command body ever runs; the test below expects the server to
  // turn this exception into a 400 with a readable message.
  bool invoke(const std::string&, CallPayload, Responder) override { throw std::bad_alloc(); }
};

// A running server on a free port with one test command wired in:
// `compute_spr` answers 1.5 and emits "solve-progress" {"n":<count>}.
class ServerFixture : public ::testing::Test {
 protected:
  // Order matters: the hub and table must exist before serve() hands the table to HttpServer, and
  // the token must be minted first because the server is built with it.
  void SetUp() override {
    hub = std::make_shared<EventHub>();
    AppHandle app(hub, std::make_shared<WorkerThreads>());
    // The table gets the same hub through the AppHandle, so an emit from a command body reaches
    // the hub that /events streams read.
    table = std::make_unique<CommandTable>(SharedState{}, app);
    // A command without a body, as a build that lacks it has.
    table->set_body("infer_tournament_state", CommandBody{});
    // Each call bumps the atomic counter, so successive events carry n = 1, 2, 3 and so on; the
    // emit's Status is dropped, so the call answers 1.5 whether or not any stream is open.
    table->set_body("compute_spr", [this](CommandCall& call) -> Result<std::string> {
      (void)call.app().emit("solve-progress", "{\"n\":" + std::to_string(++emitted) + "}");
      return std::string("1.5");
    });
    // Dereferencing relies on token creation having succeeded; the same value feeds with_token,
    // the cookie cases and the query-string login.
    token = *new_access_token();
    serve(*table);
  }

  void TearDown() override { stop(); }

  // Serves `handler` until stop() (or the end of the test).
  void serve(CommandHandler& handler) {
    // A fresh server on every serve() lets a test stop() and serve a different handler, as the
    // out-of-memory test does.
    server = std::make_unique<HttpServer>(handler, hub, generate_context(), token);
    // Binding port 0 lets the system pick a free port; the bound value is stored so client() and
    // the own-origin string follow it, even after a re-serve.
    port = *server->bind(0);
    // run() blocks, so it gets its own thread; stop() from the test thread ends it, and the thread
    // is then joined.
    listener = std::thread([this] { server->run(); });
    // Wait until the listener accepts.
    for (int i = 0; i < 200; ++i) {
      httplib::Client probe("127.0.0.1", port);
      if (probe.Get("/")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // TearDown calls this even after a test has already called server->stop() itself; joinable()
  // keeps join from running on a thread that was already joined.
  void stop() {
    server->stop();
    if (listener.joinable()) listener.join();
  }

  // Headers are taken by value so a caller can pass extra headers as a braced list and get them
  // back with the bearer token added.
  httplib::Headers with_token(httplib::Headers headers = {}) const {
    headers.emplace("Authorization", "Bearer " + token);
    return headers;
  }

  // Emits one event to every open stream.
  Status call_event_hub() { return hub->emit("solve-progress", "{}"); }

  // A new client per request; the 5 s read timeout bounds how long any request waits for the
  // server's answer.
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(std::chrono::seconds(5));
    return c;
  }

  // Shared by the table's AppHandle and the server, so events from commands and from
  // call_event_hub reach the same open streams.
  std::shared_ptr<EventHub> hub;
  std::unique_ptr<CommandTable> table;
  // A member, so it lives as long as any server that serves it.
  OutOfMemoryHandler out_of_memory;
  std::unique_ptr<HttpServer> server;
  std::string token;
  std::uint16_t port = 0;
  std::thread listener;
  // Incremented inside the command body, which may run off the test thread, hence atomic.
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
  // Browsers send Origin as scheme, host and port, so the accepted origin must carry the bound
  // port.
  std::string own_origin = "http://127.0.0.1:" + std::to_string(port);
  // A valid token passes whether sent as a bearer header or as the veltraxin_token cookie among
  // other cookies. No token or a wrong one gives 401, a foreign Origin gives 403 even with the
  // token, a name differing only in case gives 404, and a registered name with an empty body gives
  // 400.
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
    // Every case posts the same empty JSON object, so only the headers and path decide the
    // outcome.
    auto response = client().Post(c.path.c_str(), c.headers, "{}", "application/json");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->body, c.body);
    // An answer and a refusal alike are one JSON text, and say so once.
    EXPECT_EQ(response->get_header_value_count("Content-Type"), 1u);
    EXPECT_EQ(response->get_header_value("Content-Type"), "application/json");
  }
}

// Stopping first joins the old listener; serve() then binds a new server on a new free port with
// the throwing handler, and port is updated so client() reaches it.
TEST_F(ServerFixture, ACallThatRunsOutOfMemoryBeforeItsCommandRunsSaysSoInWords) {
  stop();
  serve(out_of_memory);
  auto response = client().Post("/invoke/compute_spr", with_token(), "{}", "application/json");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 400);
  // The message names the command from the request path, even though the handler threw before
  // doing anything.
  EXPECT_EQ(response->body, "\"Not enough memory to run compute_spr\"");
}

// The octet-stream content type makes the two raw bytes a bytes payload instead of JSON, so
// pause_solve, which needs a solveId key, refuses with 400 and names the payload kind.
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
  // The token is valid and the socket is still loopback; only the Host header differs, and that
  // alone yields 403.
  httplib::Headers headers = with_token({{"Host", "evil.example:" + std::to_string(port)}});
  auto response = c.Post("/invoke/compute_spr", headers, "{}", "application/json");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 403);
}

TEST_F(ServerFixture, OpeningThePageWithTheTokenSetsTheCookieAndRedirectsItAway) {
  auto refused = client().Get("/");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);

  // The same GET with ?token= is accepted instead of refused.
  auto opened = client().Get(("/?token=" + token).c_str());
  ASSERT_TRUE(opened);
  // The token leaves the address bar: 303 to the bare page.
  EXPECT_EQ(opened->status, 303);
  EXPECT_EQ(opened->get_header_value("Location"), "/");
  const std::string cookie = opened->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("veltraxin_token=" + token), std::string::npos);
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);

  // Only the name=value part before the first ';' is sent back, as a browser would, dropping
  // attributes such as HttpOnly.
  auto page = client().Get("/", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // VELTRAXIN_VERSION is a string-literal macro, joined at compile time into the expected text.
  EXPECT_NE(page->body.find("Veltraxin core " VELTRAXIN_VERSION), std::string::npos);
  // rfind(x, 0) == 0 is a starts-with check: the policy must begin with default-src 'self'.
  EXPECT_EQ(page->get_header_value("Content-Security-Policy").rfind("default-src 'self';", 0), 0u);
}

TEST_F(ServerFixture, EveryAnswerCarriesNosniffAndThePolicy) {
  struct Case {
    std::string name;
    std::string method;
    std::string path;
    httplib::Headers headers;
    int status;
  };
  // Covers success, redirect, 404 from both the command route and an unknown path, 401 and 403, so
  // the two headers are checked on every kind of answer.
  const std::vector<Case> cases{
      {"command", "POST", "/invoke/compute_spr", with_token(), 200},
      {"page", "GET", "/", with_token(), 200},
      {"redirect", "GET", "/?token=" + token, {}, 303},
      {"unknown command", "POST", "/invoke/nothing_here", with_token(), 404},
      {"unknown path", "GET", "/nothing-here", with_token(), 404},
      {"no token", "POST", "/invoke/compute_spr", {}, 401},
      {"foreign host", "GET", "/", with_token({{"Host", "evil.example"}}), 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto c_client = client();
    auto response = c.method == "GET"
                        ? c_client.Get(c.path.c_str(), c.headers)
                        : c_client.Post(c.path.c_str(), c.headers, "{}", "application/json");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(response->get_header_value("Content-Security-Policy").rfind("default-src 'self';", 0),
              0u);
  }
}

TEST_F(ServerFixture, HostCheckIgnoresLetterCase) {
  // The names differ only in letter case, and each must be accepted as local with the token.
  for (std::string host : {"LOCALHOST", "LocalHost", "localhost"}) {
    auto response = client().Post("/invoke/compute_spr",
                                  with_token({{"Host", host + ":" + std::to_string(port)}}), "{}",
                                  "application/json");
    ASSERT_TRUE(response) << host;
    EXPECT_EQ(response->status, 200) << host;
  }
}

TEST_F(ServerFixture, EventsStreamCarriesEmittedEvents) {
  std::string received;
  std::atomic<bool> got_event{false};
  std::thread reader([&] {
    auto c = client();
    // The receiver sees raw stream bytes; a blank line ends one server-sent event, and returning
    // false cancels the GET so the thread can finish. received is read by the test only after
    // join, so it needs no lock.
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
  // The first event seen must be solve-progress; its n can exceed 1, since calls made before the
  // stream subscribed were counted too.
  EXPECT_EQ(received.rfind("event: solve-progress\ndata: {\"n\":", 0), 0u) << received;
}

TEST_F(ServerFixture, StopEndsOpenEventStreams) {
  std::atomic<bool> stream_ended{false};
  std::thread reader([&] {
    auto c = client();
    // Returning true keeps reading, so this Get returns only when the server closes the stream.
    c.Get("/events", with_token(), [&](const char*, std::size_t) { return true; });
    stream_ended = true;
  });
  // The pause lets the stream open before stop() is called.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  server->stop();
  reader.join();
  EXPECT_TRUE(stream_ended);
}

// A raw connection to the server, for requests no well-behaved client sends.
class RawConnection {
 public:
  // The connect result is recorded rather than thrown so tests can assert on connected(); the 10 s
  // receive timeout set below bounds each recv in receive_head.
  explicit RawConnection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    timeval timeout{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  // MSG_NOSIGNAL keeps a send on a closed socket from raising SIGPIPE and ending the test process;
  // the result is ignored.
  void send_text(const std::string& text) { (void)::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
  // The answer's status line and headers (or what came before the server
  // closed or went quiet for 10 s).
  std::string receive_head() {
    std::string text;
    char buffer[4096];
    // Reads until the blank line that ends the header block, so part of a body may be included;
    // recv returning 0 (closed) or -1 (timeout or error) ends the loop with whatever arrived.
    while (text.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

 private:
  int fd_;
  bool connected_ = false;
};

TEST_F(ServerFixture, BodiesOverTheLimitAreRefusedBeforeTheyAreRead) {
  // 100 MB announced, none of it sent: the answer must not wait for it.
  RawConnection announced(port);
  ASSERT_TRUE(announced.connected());
  // Headers only, announcing 100,000,000 bytes and sending none; a server that waited for the body
  // would stay silent until the 10 s socket timeout.
  announced.send_text("POST /invoke/compute_spr HTTP/1.1\r\nHost: 127.0.0.1:" +
                      std::to_string(port) + "\r\nAuthorization: Bearer " + token +
                      "\r\nContent-Type: application/json\r\nContent-Length: 100000000\r\n\r\n");
  const auto asked = std::chrono::steady_clock::now();
  const std::string answer = announced.receive_head();
  // Two seconds is well under that timeout, so a pass shows the 413 came from the announced length
  // alone.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 200);

  // A chunked body has no length to announce; it is cut off at the limit.
  std::size_t sent = 0;
  // A content provider with no length makes httplib send the body with chunked transfer encoding.
  auto chunked = client().Post(
      "/invoke/compute_spr", with_token(),
      [&sent](std::size_t, httplib::DataSink& sink) {
        // Stops only after more than kMaxBodyBytes plus 1 MiB has been offered, counted in 1 MiB
        // blocks, so the body always exceeds the limit.
        if (sent > kMaxBodyBytes + (1u << 20)) {
          sink.done();
          return true;
        }
        static const std::string block(1 << 20, ' ');
        sent += block.size();
        // write returns false once the connection is gone, which ends the upload early.
        return sink.write(block.data(), block.size());
      },
      "application/json");
  if (chunked) {  // else the server closed before the client had sent it all
    EXPECT_EQ(chunked->status, 413);
  }
}

TEST_F(ServerFixture, OpenEventStreamsAndSlowCallersLeaveCommandsAnswering) {
  // 20 pages listening for events, and 20 callers that never finish their headers.
  constexpr int kStreams = 20;
  std::atomic<int> listening{0};
  std::atomic<bool> closing{false};
  std::vector<std::thread> readers;
  // Each stream counts itself once, on its first received bytes, and keeps reading until closing
  // is set.
  auto open_stream = [&] {
    readers.emplace_back([&] {
      bool counted = false;
      client().Get("/events", with_token(), [&](const char*, std::size_t) {
        if (!counted) listening += 1, counted = true;
        return !closing.load();
      });
    });
  };
  for (int i = 0; i < kStreams; ++i) open_stream();
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 20; ++i) {
    slow.push_back(std::make_unique<RawConnection>(port));
    // Each partial request stays open in slow until the test ends, so all 20 are pending while the
    // command below is timed.
    slow.back()->send_text("POST /invoke/compute_spr HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  }
  // Events flow once each stream is subscribed.
  for (int i = 0; i < 500 && listening < kStreams; ++i) {
    (void)call_event_hub();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(listening.load(), kStreams);

  auto c = client();
  // A one-second read timeout turns a stalled command into a failed Post rather than a slow pass.
  c.set_read_timeout(std::chrono::seconds(1));
  const auto asked = std::chrono::steady_clock::now();
  auto answered = c.Post("/invoke/compute_spr", with_token(), "{}", "application/json");
  ASSERT_TRUE(answered) << "a command did not answer within a second";
  EXPECT_EQ(answered->status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));

  // Up to the limit of streams, then 503.
  for (int i = kStreams; i < kMaxEventStreams; ++i) open_stream();
  for (int i = 0; i < 500 && listening < kMaxEventStreams; ++i) {
    (void)call_event_hub();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(listening.load(), kMaxEventStreams);
  // With every slot taken, the next stream is refused at once with 503 and a JSON text.
  auto one_too_many = client().Get("/events", with_token());
  ASSERT_TRUE(one_too_many);
  EXPECT_EQ(one_too_many->status, 503);
  EXPECT_EQ(one_too_many->body, "\"Too many open event streams\"");

  // closing makes each receiver return false on its next bytes, and stop() ends any stream still
  // open, so every join returns.
  closing = true;
  server->stop();
  for (auto& reader : readers) reader.join();
}

TEST(AccessFile, HoldsPortAndTokenReadableOnlyByTheUser) {
  // The process id in the folder name keeps simultaneous test runs from sharing a file.
  auto folder =
      std::filesystem::temp_directory_path() / ("veltraxin-access-" + std::to_string(::getpid()));
  auto file = folder / "serve-access.json";
  // The folder does not exist yet, so a successful first write shows write_access_file creates it.
  ASSERT_TRUE(write_access_file(file, 4711, "abc123").ok());
  ASSERT_TRUE(write_access_file(file, 4712, "def456").ok());  // replaces the old one
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // Only the owner's read and write bits may be set, since the file holds the token.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Compact JSON with a trailing newline, holding only the second write's values.
  EXPECT_EQ(text, "{\"port\":4712,\"token\":\"def456\"}\n");
  std::filesystem::remove_all(folder);
}

TEST(AccessToken, IsFreshRandomHexEachTime) {
  auto first = new_access_token();
  auto second = new_access_token();
  ASSERT_TRUE(first.ok() && second.ok());
  // 64 characters, the same length as the wrong token the server test sends.
  EXPECT_EQ(first->size(), 64u);
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(token_matches(*first, *first));
  // A copy missing its first character must not match.
  EXPECT_FALSE(token_matches(first->substr(1), *first));
}

}  // namespace
}  // namespace veltraxin::app
