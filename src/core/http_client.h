#pragma once
// A blocking HTTP client for the two remote services (explanations and
// publishing), over libcurl.
//
// The rule a reader must not get wrong: these requests carry passwords and
// bearer tokens, so nothing leaves the process in clear text. A request goes
// only to an https:// address, or to plain http:// when the host is this
// machine (127.0.0.0/8, ::1, localhost), which is what local test services
// use. Peer and host verification stay on, redirects are never followed, and
// the connection may use no protocol other than the one checked. Nothing here
// logs a header or a body.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace veltraxin::http {

inline constexpr std::string_view kClientNotCreated = "HTTP client could not be created";

// The most of a reply's body either service may send. Their answers are a few
// kilobytes of JSON; reading stops past this, whatever the status.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{4} << 20;
inline constexpr std::string_view kReplyTooLarge = "reply larger than 4 MiB";

struct ClientOptions {
  // The whole exchange: connecting, sending and reading the answer.
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  std::optional<std::string> user_agent;
};

struct Response {
  long status = 0;
  std::string body;
};

// Whether `url` may be sent to: https, or http to a loopback host. The refusal
// names `shown` (the caller's base address) rather than the full URL.
Status check_secure_destination(std::string_view url, std::string_view shown);

class Client {
 public:
  // Fails with kClientNotCreated when the handle or any of its fixed options
  // (time-out, user agent, no redirects) cannot be set: a request is never sent
  // without its time-out.
  static Result<Client> create(const ClientOptions& options);

  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  // One POST of a JSON body. Fails only when no whole response arrived (an
  // unusable or refused URL, connection, TLS, time-out, or a body longer than
  // kMaxReplyBytes: kReplyTooLarge), with the reason as text; every status
  // code is a response.
  Result<Response> post_json(std::string_view url, std::string_view body,
                             const std::vector<std::string>& extra_headers = {});

 private:
  struct Handle;
  explicit Client(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace veltraxin::http
