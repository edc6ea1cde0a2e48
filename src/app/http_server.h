#pragma once
// `veltraxin serve`: the page's two channels over HTTP on the loopback
// interface only.
//   POST /invoke/<command>   argument object as JSON (or raw bytes as
//                            application/octet-stream); 200 with the result's
//                            JSON, or 4xx with the rejection (a JSON string)
//   GET  /events             Server-Sent Events: `event:` name, `data:` payload
//   GET  /                   the embedded page, with the content-security policy
// Every request must carry the access token (`Authorization: Bearer`, or the
// cookie set when `/?token=` is opened, which then redirects to `/` so the
// token leaves the address bar), and its Host and Origin must be this
// server's own loopback address, so no web site open in the user's browser can
// drive the core through DNS rebinding or cross-site requests. Every answer
// carries the content-security policy and `X-Content-Type-Options: nosniff`.
//
// Limits, so that no client can stall the others: at most 64 event streams
// (more get 503), each on a worker of its own beside the request workers;
// 5 s to send each part of a request; bodies over 64 MiB refused with 413
// before they are read; a listen backlog of 64.

#include "app/app_context.h"
#include "app/call.h"
#include "app/command_thread.h"
#include "app/event_hub.h"
#include "core/result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace veltraxin::app {

inline constexpr int kMaxEventStreams = 64;
// Workers for everything that is not an event stream: commands, the page,
// idle keep-alive connections and callers too slow to finish a request.
inline constexpr int kRequestWorkers = 32;
inline constexpr std::size_t kMaxBodyBytes = std::size_t{64} << 20;
inline constexpr int kListenBacklog = 64;
inline constexpr int kReadTimeoutSeconds = 5;

class HttpServer {
 public:
  HttpServer(CommandHandler& handler, std::shared_ptr<EventHub> hub, AppContext context,
             std::string token);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds 127.0.0.1:`port` (0 picks a free port); answers the bound port.
  Result<std::uint16_t> bind(std::uint16_t port);
  // Serves until `stop`; call after `bind`.
  void run();
  // Ends the event streams and the listener; calls already queued still answer.
  void stop();

 private:
  bool request_allowed(const std::string& host, const std::string& origin) const;
  void serve_events(httplib::Response& response);
  void serve_invoke(const httplib::Request& request, httplib::Response& response,
                    std::string body);

  CommandHandler& handler_;
  std::shared_ptr<EventHub> hub_;
  AppContext context_;
  std::string token_;
  std::uint16_t port_ = 0;
  int listen_socket_ = -1;  // set by the server's socket hook, before listening
  std::shared_ptr<std::atomic<int>> open_streams_ = std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<httplib::Server> server_;
  CommandThread command_thread_;
  // httplib's stop() does nothing until its loop runs, so a stop that comes
  // before (or while) run() starts is remembered here and waited out.
  std::mutex run_mutex_;
  bool run_started_ = false;  // guarded by run_mutex_
  bool stopping_ = false;     // guarded by run_mutex_
  std::atomic<bool> run_returned_{false};
};

}  // namespace veltraxin::app
