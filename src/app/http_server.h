#pragma once
// `veltraxin serve`: the page's two channels over HTTP on the loopback
// interface only.
//   POST /invoke/<command>   argument object as JSON (or raw bytes as
//                            application/octet-stream); 200 with the result's
//                            JSON, or 4xx with the rejection (a JSON string)
//   GET  /events             Server-Sent Events: `event:` name, `data:` payload
//   GET  /                   the embedded page, with the content-security policy
// Every request must carry the access token (`Authorization: Bearer`, or the
// cookie set when `/?token=` is opened), and its Host and Origin must be this
// server's own loopback address, so no web site open in the user's browser can
// drive the core through DNS rebinding or cross-site requests.

#include "app/app_context.h"
#include "app/call.h"
#include "app/command_thread.h"
#include "app/event_hub.h"
#include "core/result.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace veltraxin::app {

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

  CommandHandler& handler_;
  std::shared_ptr<EventHub> hub_;
  AppContext context_;
  std::string token_;
  std::uint16_t port_ = 0;
  std::unique_ptr<httplib::Server> server_;
  CommandThread command_thread_;
};

}  // namespace veltraxin::app
