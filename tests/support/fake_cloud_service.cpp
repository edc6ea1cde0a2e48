/*
 * Runs a local HTTP server for tests that answers each POST path with canned replies and records
 * every request. The constructor installs one catch-all POST handler, binds a port, and starts the
 * listener thread; it returns once the server is running. `answer`, `answer_in_turn` and
 * `stream_endlessly` fill `replies_`, and the handler reads that map. The handler and the setters
 * share `replies_` and `requests_` under `mutex_`, so a test may change replies while requests are
 * in flight. The destructor stops the server before joining the thread.
 */
#include "support/fake_cloud_service.h"

namespace veltraxin::testing {

// Returns the first value stored under `name`, or an empty string when the request had no such
// header.
std::string FakeCloudService::Request::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

FakeCloudService::FakeCloudService() {
  // The pattern ".*" matches every path, so every POST lands here. Only POST is routed.
  server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
    std::pair<int, std::string> answer{404, ""};
    std::chrono::milliseconds delay{};
    bool endless = false;
    {
      // The lock covers only the recording and the reply lookup. It is released before the sleep
      // and the response, so a delayed reply does not block other requests or the setters.
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(Request{request.method, request.path, request.body, request.headers});
      if (auto it = replies_.find(request.path); it != replies_.end()) {
        Reply& reply = it->second;
        // Clamping the index makes the last answer repeat. For example, with two answers the third
        // request has next = 2, and min(2, 1) = 1 picks the second answer again.
        answer = reply.answers[std::min(reply.next, reply.answers.size() - 1)];
        ++reply.next;
        delay = reply.delay;
        endless = reply.endless;
      }
    }
    // Sleeps outside the lock, so the delay holds up only this request.
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    response.status = answer.first;
    if (endless) {
      response.set_chunked_content_provider("application/json",
                                            [](std::size_t, httplib::DataSink& sink) {
                                              // One 64 KiB buffer of 'x' is built once and shared
                                              // by every endless stream.
                                              static const std::string chunk(64 * 1024, 'x');
                                              // False once the client has hung up.
                                              return sink.write(chunk.data(), chunk.size());
                                            });
      // Returns early so that set_content does not replace the chunked provider.
      return;
    }
    response.set_content(answer.second, "application/json");
  });
  // The port is bound here, before the thread starts, so `port_` and `base()` are valid as soon as
  // the constructor returns.
  port_ = server_.bind_to_any_port("127.0.0.1");
  listener_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeCloudService::~FakeCloudService() {
  // Stopping first makes listen_after_bind return; without it, join would wait forever.
  server_.stop();
  listener_.join();
}

std::string FakeCloudService::base() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void FakeCloudService::answer(const std::string& path, int status, std::string body,
                              std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Overwriting the entry also resets `next` to 0, so a path that is set again starts from its
  // first answer.
  replies_[path] = Reply{{{status, std::move(body)}}, 0, delay};
}

void FakeCloudService::stream_endlessly(const std::string& path, int status) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_[path] = Reply{{{status, ""}}, 0, {}, true};
}

void FakeCloudService::answer_in_turn(const std::string& path,
                                      std::vector<std::pair<int, std::string>> replies) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_[path] = Reply{std::move(replies), 0, {}};
}

std::vector<FakeCloudService::Request> FakeCloudService::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy taken under the lock, so the caller can read it while new requests arrive.
  return requests_;
}

}  // namespace veltraxin::testing
