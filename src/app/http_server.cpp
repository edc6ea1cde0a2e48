#include "app/http_server.h"

#include "app/access_token.h"
#include "core/log.h"

#include <httplib.h>

#include <sys/socket.h>

#include <cctype>
#include <chrono>
#include <future>
#include <new>
#include <string_view>
#include <thread>
#include <utility>

#include <fmt/format.h>

namespace veltraxin::app {

namespace {
constexpr std::string_view kTarget = "veltraxin_lib::app::serve";
constexpr std::string_view kCookieName = "veltraxin_token";
constexpr auto kEventWait = std::chrono::milliseconds(250);
constexpr auto kKeepAliveEvery = std::chrono::seconds(15);

std::string bearer_token(const httplib::Request& request) {
  const std::string header = request.get_header_value("Authorization");
  constexpr std::string_view kBearer = "Bearer ";
  if (header.size() > kBearer.size() && header.compare(0, kBearer.size(), kBearer) == 0) {
    return header.substr(kBearer.size());
  }
  return {};
}

std::string cookie_token(const httplib::Request& request) {
  const std::string header = request.get_header_value("Cookie");
  std::string_view cookies = header;
  while (!cookies.empty()) {
    std::size_t end = cookies.find(';');
    std::string_view part = cookies.substr(0, end);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (part.size() > kCookieName.size() && part.substr(0, kCookieName.size()) == kCookieName &&
        part[kCookieName.size()] == '=') {
      return std::string(part.substr(kCookieName.size() + 1));
    }
    if (end == std::string_view::npos) break;
    cookies.remove_prefix(end + 1);
  }
  return {};
}

// What set_content does, with the body moved in rather than copied: an
// import's answer runs to hundreds of megabytes.
void set_json_body(httplib::Response& response, std::string body) {
  response.body = std::move(body);
  response.headers.erase("Content-Type");
  response.set_header("Content-Type", "application/json");
}

void reject(httplib::Response& response, int status, std::string_view text) {
  response.status = status;
  response.set_content(json_string_literal(text), "application/json");
}

// One Server-Sent Events frame. Compact JSON has no line breaks, but a payload
// that does is still carried whole: each of its lines becomes a data line,
// which the reader joins back with line breaks.
std::string event_frame(const QueuedEvent& event) {
  std::string frame = fmt::format("event: {}\n", event.name);
  std::string_view payload = event.payload_json;
  for (;;) {
    std::size_t end = payload.find('\n');
    frame += fmt::format("data: {}\n", payload.substr(0, end));
    if (end == std::string_view::npos) break;
    payload.remove_prefix(end + 1);
  }
  frame += '\n';
  return frame;
}

int rejection_status(const Answer& answer) {
  return answer.not_found ? 404 : 400;
}

// Holds one of the event-stream places while its stream is open; the
// response's content provider owns it, so the place is given back however the
// stream ends.
class StreamPlace {
 public:
  explicit StreamPlace(std::shared_ptr<std::atomic<int>> open) : open_(std::move(open)) {}
  ~StreamPlace() { open_->fetch_sub(1); }
  StreamPlace(const StreamPlace&) = delete;
  StreamPlace& operator=(const StreamPlace&) = delete;

 private:
  std::shared_ptr<std::atomic<int>> open_;
};

bool declares_oversized_body(const httplib::Request& request) {
  const std::string length = request.get_header_value("Content-Length");
  // An ill-formed length is httplib's to refuse.
  if (length.empty() || length.find_first_not_of("0123456789") != std::string::npos) return false;
  // More digits than any length we accept has (and than stoull can hold).
  return length.size() > 12 || std::stoull(length) > kMaxBodyBytes;
}

void refuse_oversized_body(httplib::Response& response) {
  reject(response, 413, "The request body is larger than 64 MiB");
  // What is left of the body would be read as the next request.
  response.set_header("Connection", "close");
}

std::string lower_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
}  // namespace

HttpServer::HttpServer(CommandHandler& handler, std::shared_ptr<EventHub> hub, AppContext context,
                       std::string token)
    : handler_(handler),
      hub_(std::move(hub)),
      context_(std::move(context)),
      token_(std::move(token)),
      server_(std::make_unique<httplib::Server>()) {
  // httplib's defaults (8 workers, no body limit) let eight open event
  // streams, or eight callers sending headers slowly, block every command.
  server_->new_task_queue = [] {
    return new httplib::ThreadPool(kMaxEventStreams + kRequestWorkers);
  };
  server_->set_read_timeout(kReadTimeoutSeconds, 0);
  server_->set_payload_max_length(kMaxBodyBytes);
  server_->set_socket_options([this](socket_t socket) {
    httplib::default_socket_options(socket);
    listen_socket_ = socket;
  });

  server_->set_pre_routing_handler([this](const httplib::Request& request,
                                          httplib::Response& response) {
    if (!request_allowed(request.get_header_value("Host"), request.get_header_value("Origin"))) {
      reject(response, 403, "Requests are accepted only from this server's own address");
      return httplib::Server::HandlerResponse::Handled;
    }
    bool opening_page = request.method == "GET" && request.path == "/" &&
                        token_matches(request.get_param_value("token"), token_);
    if (!opening_page && !token_matches(bearer_token(request), token_) &&
        !token_matches(cookie_token(request), token_)) {
      reject(response, 401, "Missing or wrong access token");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (declares_oversized_body(request)) {
      refuse_oversized_body(response);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Every answer, refusals and errors included.
  server_->set_post_routing_handler([this](const httplib::Request&, httplib::Response& response) {
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Content-Security-Policy", context_.content_security_policy);
  });

  server_->Get("/", [this](const httplib::Request& request, httplib::Response& response) {
    if (request.has_param("token")) {
      // The page and its event stream authenticate by cookie from now on;
      // SameSite=Strict keeps other sites from riding on it. The redirect
      // takes the token out of the address bar and the history.
      response.set_header("Set-Cookie", fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict",
                                                    kCookieName, token_));
      response.set_redirect("/", 303);
      return;
    }
    const EmbeddedAsset& page = context_.assets.at("/index.html");
    response.set_content(page.body, page.content_type);
  });

  server_->Post(R"(/invoke/(.*))", [this](const httplib::Request& request,
                                          httplib::Response& response,
                                          const httplib::ContentReader& read_content) {
    // Read here, not by httplib, so that a chunked body meets the same limit.
    std::string body;
    bool oversized = false;
    read_content([&](const char* data, std::size_t length) {
      if (body.size() + length > kMaxBodyBytes) {
        oversized = true;
        return false;
      }
      body.append(data, length);
      return true;
    });
    if (oversized) return refuse_oversized_body(response);
    serve_invoke(request, response, std::move(body));
  });

  server_->Get("/events", [this](const httplib::Request&, httplib::Response& response) {
    serve_events(response);
  });
}

void HttpServer::serve_invoke(const httplib::Request& request, httplib::Response& response,
                              std::string body) {
  CallPayload payload;
  payload.bytes =
      request.get_header_value("Content-Type").rfind("application/octet-stream", 0) == 0;
  payload.body = std::move(body);
  std::string name = request.matches[1];
  auto answered = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answer = answered->get_future();
  auto respond = [answered](Answer a) { answered->set_value(std::move(a)); };
  bool queued = command_thread_.post([this, name, payload = std::move(payload), respond]() mutable {
    try {
      invoke_or_reject(handler_, name, std::move(payload), respond);
    } catch (const std::bad_alloc&) {
      respond(out_of_memory_answer(name));
    } catch (const std::exception& e) {
      respond(Answer::failure(e.what()));
    }
  });
  if (!queued) return reject(response, 503, "The server is shutting down");
  Answer result = answer.get();
  response.status = result.ok ? 200 : rejection_status(result);
  set_json_body(response, std::move(result.json));
}

void HttpServer::serve_events(httplib::Response& response) {
  if (open_streams_->fetch_add(1) >= kMaxEventStreams) {
    open_streams_->fetch_sub(1);
    return reject(response, 503, "Too many open event streams");
  }
  auto place = std::make_shared<StreamPlace>(open_streams_);
  auto subscription = hub_->subscribe();
  auto last_write =
      std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  response.set_header("Cache-Control", "no-cache");
  response.set_chunked_content_provider(
      "text/event-stream",
      [place, subscription, last_write](std::size_t, httplib::DataSink& sink) {
        if (!sink.is_writable()) return false;
        std::optional<QueuedEvent> event = subscription->next(kEventWait);
        auto now = std::chrono::steady_clock::now();
        if (event) {
          std::string frame = event_frame(*event);
          *last_write = now;
          return sink.write(frame.data(), frame.size());
        }
        if (subscription->closed()) {
          sink.done();
          return true;
        }
        if (now - *last_write >= kKeepAliveEvery) {
          // A comment line: keeps proxies awake and finds closed clients.
          *last_write = now;
          return sink.write(": keep-alive\n\n", 14);
        }
        return true;
      });
}

HttpServer::~HttpServer() {
  stop();
}

bool HttpServer::request_allowed(const std::string& host_header,
                                 const std::string& origin) const {
  std::string ip_host = fmt::format("127.0.0.1:{}", port_);
  std::string name_host = fmt::format("localhost:{}", port_);
  // Host names are not case-sensitive: "LocalHost:8080" is this server too.
  const std::string host = lower_case(host_header);
  if (host != ip_host && host != name_host) return false;
  return origin.empty() || origin == "http://" + ip_host || origin == "http://" + name_host;
}

Result<std::uint16_t> HttpServer::bind(std::uint16_t port) {
  int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                        : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) return make_error(fmt::format("Could not listen on 127.0.0.1:{}", port));
  port_ = static_cast<std::uint16_t>(bound);
  // httplib listens with a backlog of 5; listening again on the bound socket
  // only raises it.
  if (listen_socket_ >= 0 && ::listen(listen_socket_, kListenBacklog) != 0) {
    VX_WARN(kTarget, "Could not raise the listen backlog to {}", kListenBacklog);
  }
  return port_;
}

void HttpServer::run() {
  {
    std::lock_guard lock(run_mutex_);
    if (stopping_) return;
    run_started_ = true;
  }
  VX_INFO(kTarget, "Serving on http://127.0.0.1:{}", port_);
  server_->listen_after_bind();
  run_returned_ = true;
}

void HttpServer::stop() {
  hub_->close();
  bool started = false;
  {
    std::lock_guard lock(run_mutex_);
    stopping_ = true;
    started = run_started_;
  }
  if (started) {
    // run() has begun: wait until httplib's loop is up (or has ended), so
    // that its stop takes effect.
    while (!server_->is_running() && !run_returned_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server_->stop();
  }
  command_thread_.stop();
}

}  // namespace veltraxin::app
