/*
 * Tests the HTTP client against a fake service listening on 127.0.0.1. check_secure_destination
 * accepts any https URL but plain http only to loopback hosts. post_json runs that check before
 * connecting, returns every HTTP status as a response, and reports only transport problems as
 * errors. Replies are capped at kMaxReplyBytes. Client::create refuses a time-out that is zero or
 * negative.
 */
#include "core/http_client.h"

#include <gtest/gtest.h>

#include "support/fake_cloud_service.h"

namespace veltraxin::http {
namespace {

TEST(SecureDestination, OnlyHttpsOrPlainHttpToThisMachinePasses) {
  struct Case {
    std::string url;
    bool allowed;
  };
  const std::vector<Case> cases{
      {"https://plexon.example.com/api", true},
      {"HTTPS://plexon.example.com", true},
      {"http://127.0.0.1:8080/x", true},
      {"http://127.5.6.7/x", true},
      {"http://localhost:9/x", true},
      {"http://LocalHost/x", true},
      {"http://[::1]:9/x", true},
      {"http://example.com/x", false},
      {"http://10.0.0.1/x", false},
      {"http://[::2]/x", false},
      // The host is what follows the user part, whatever the user part says.
      {"http://127.0.0.1@evil.example/x", false},
      {"http://127.0.0.1.evil.example/x", false},
      {"http://128.0.0.1/x", false},
      {"ftp://127.0.0.1/x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_secure_destination(c.url, "B").ok(), c.allowed) << c.url;
  }
  // The message quotes the second argument, not the full URL.
  EXPECT_EQ(check_secure_destination("http://example.com/api/x", "http://example.com").error().message,
            "plain http is allowed only for loopback hosts: http://example.com");
  EXPECT_FALSE(check_secure_destination("not a url", "not a url").ok());
}

TEST(HttpClient, ARefusedDestinationIsNeverContacted) {
  testing::FakeCloudService service;
  service.answer("/x", 200, "{}");
  auto client = Client::create({});
  ASSERT_TRUE(client.ok());
  // The fake listens on 127.0.0.1; the same port under a non-loopback name
  // must not even be tried.
  auto sent = client->post_json("http://0.0.0.0:" + std::to_string(service.port()) + "/x", "{}");
  ASSERT_FALSE(sent.ok());
  EXPECT_NE(sent.error().message.find("plain http is allowed only for loopback hosts"),
            std::string::npos);
  EXPECT_TRUE(service.requests().empty());
}

TEST(HttpClient, PostsJsonAndHandsBackEveryStatusAsAResponse) {
  testing::FakeCloudService service;
  service.answer("/ok", 201, R"({"a":1})");
  service.answer("/bad", 503, "down");
  auto client = Client::create({});
  ASSERT_TRUE(client.ok());
  // Extra headers are given as "Name: value" strings, and the UTF-8 body is sent as is.
  auto ok = client->post_json(service.base() + "/ok", R"({"q":"é"})", {"X-Extra: 1"});
  ASSERT_TRUE(ok.ok()) << ok.error().message;
  EXPECT_EQ(ok->status, 201);
  EXPECT_EQ(ok->body, R"({"a":1})");
  auto bad = client->post_json(service.base() + "/bad", "{}");
  // A 503 is still a successful exchange that carries its status and body.
  ASSERT_TRUE(bad.ok());
  EXPECT_EQ(bad->status, 503);
  EXPECT_EQ(bad->body, "down");

  auto seen = service.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].body, R"({"q":"é"})");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].header("X-Extra"), "1");
  // With no user agent configured, no User-Agent header is sent.
  EXPECT_EQ(seen[0].header("User-Agent"), "");
}

TEST(HttpClient, SendsTheUserAgentOnlyWhenGiven) {
  testing::FakeCloudService service;
  service.answer("/x", 200, "{}");
  // The options are the time-out followed by an optional user agent.
  auto client = Client::create({std::chrono::seconds(30), "veltraxin-desktop/0.13.2"});
  ASSERT_TRUE(client.ok());
  ASSERT_TRUE(client->post_json(service.base() + "/x", "{}").ok());
  EXPECT_EQ(service.requests().at(0).header("User-Agent"), "veltraxin-desktop/0.13.2");
}

TEST(HttpClient, NoAnswerWithinTheTimeOutAndAClosedPortAreTransportFailures) {
  testing::FakeCloudService service;
  // A 600 ms delay against a 100 ms time-out; the message is matched on "imed out" so either
  // capitalisation passes.
  service.answer("/slow", 200, "{}", std::chrono::milliseconds(600));
  auto client = Client::create({std::chrono::milliseconds(100), std::nullopt});
  ASSERT_TRUE(client.ok());
  auto slow = client->post_json(service.base() + "/slow", "{}");
  ASSERT_FALSE(slow.ok());
  EXPECT_NE(slow.error().message.find("imed out"), std::string::npos) << slow.error().message;

  int closed_port = 0;
  {
    testing::FakeCloudService gone;
    // The fake is gone after this block, so its port is closed and the connection is refused.
    closed_port = gone.port();
  }
  auto refused = client->post_json("http://127.0.0.1:" + std::to_string(closed_port) + "/x", "{}");
  EXPECT_FALSE(refused.ok());
}

TEST(HttpClient, ReadingStopsAtTheReplyCap) {
  testing::FakeCloudService service;
  // A body of exactly kMaxReplyBytes is accepted. One byte more is refused with kReplyTooLarge,
  // whatever the status, and so is a reply that never ends.
  service.answer("/full", 200, std::string(kMaxReplyBytes, 'a'));
  service.answer("/over", 500, std::string(kMaxReplyBytes + 1, 'b'));
  service.stream_endlessly("/endless", 200);
  auto client = Client::create({});
  ASSERT_TRUE(client.ok());

  auto full = client->post_json(service.base() + "/full", "{}");
  ASSERT_TRUE(full.ok()) << full.error().message;
  EXPECT_EQ(full->body.size(), kMaxReplyBytes);

  const auto started = std::chrono::steady_clock::now();
  for (const char* path : {"/over", "/endless"}) {
    auto refused = client->post_json(service.base() + path, "{}");
    ASSERT_FALSE(refused.ok()) << path;
    EXPECT_EQ(refused.error().message, kReplyTooLarge) << path;
  }
  // Well inside the 30-second time-out: the cap ends the endless reply.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

  // The handle is still good for the next exchange.
  auto again = client->post_json(service.base() + "/full", "{}");
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(again->body.size(), kMaxReplyBytes);
}

TEST(HttpClient, AClientWithoutATimeOutIsNotCreated) {
  // Both a zero and a negative time-out are rejected with kClientNotCreated.
  for (auto timeout : {std::chrono::milliseconds(0), std::chrono::milliseconds(-1)}) {
    auto client = Client::create({timeout, std::nullopt});
    ASSERT_FALSE(client.ok());
    EXPECT_EQ(client.error().message, kClientNotCreated);
  }
}

}  // namespace
}  // namespace veltraxin::http
