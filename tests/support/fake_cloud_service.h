#pragma once
// A stand-in for a remote JSON service on 127.0.0.1, on a port the system
// picks: each path answers a fixed status and body, and every request is
// recorded for the test to inspect.

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veltraxin::testing {

class FakeCloudService {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;

    std::string header(const std::string& name) const;
  };

  FakeCloudService();
  ~FakeCloudService();

  // "http://127.0.0.1:P", without a trailing slash.
  std::string base() const;
  int port() const { return port_; }

  // Every POST to `path` answers `status` with `body` (after `delay`). An
  // unknown path answers 404 with an empty body.
  void answer(const std::string& path, int status, std::string body,
              std::chrono::milliseconds delay = {});
  // Every POST to `path` answers `status` with a chunked body that never ends:
  // it streams until the client hangs up.
  void stream_endlessly(const std::string& path, int status);
  // Answers the paths' POSTs in turn from a list; the last answer repeats.
  void answer_in_turn(const std::string& path, std::vector<std::pair<int, std::string>> replies);

  std::vector<Request> requests() const;

 private:
  struct Reply {
    std::vector<std::pair<int, std::string>> answers;
    std::size_t next = 0;
    std::chrono::milliseconds delay{};
    bool endless = false;
  };

  httplib::Server server_;
  std::thread listener_;
  int port_ = 0;
  mutable std::mutex mutex_;  // guards replies_ and requests_
  std::map<std::string, Reply> replies_;
  std::vector<Request> requests_;
};

}  // namespace veltraxin::testing
