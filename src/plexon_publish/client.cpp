#include "plexon_publish/client.h"

#include <fmt/format.h>

#include "json/messages.h"
#include "json/text_reader.h"

namespace veltraxin::plexon_publish {

namespace {

constexpr std::string_view kLoginPath = "/api/auth/desktop/login";
constexpr std::string_view kPublishPath = "/api/solver/desktop-publish";

// One platform request under the error rule. `operation` names it in the
// texts ("login", "publish"); `fallback` is the message of an error status
// whose body carries no `error` text.
struct Exchange {
  std::string_view path;
  std::string_view operation;
  std::string_view fallback;
};

// The message of a refusal: the body's `error` when it is an object whose
// `error` is a string, else the fallback. Any body shape is accepted; the
// platform's text is quoted clipped, as any value from outside.
std::string refusal_message(const std::string& body, std::string_view fallback) {
  auto parsed = json::parse(body);
  if (parsed && parsed->is_object()) {
    if (const json::Value* error = parsed->find("error"); error && error->is_string())
      return json::clip_quoted_value(error->as_string());
  }
  return std::string(fallback);
}

template <class Reply>
Result<Reply> exchange(PublishClient& client, const Exchange& what, const std::string& body,
                       const std::vector<std::string>& headers) {
  const std::string url = client.base_url() + std::string(what.path);
  auto network_error = [&](const Error& e) {
    return Error{fmt::format("Network error during {}: {}", what.operation, e.message)};
  };
  if (auto allowed = http::check_secure_destination(url, client.base_url()); !allowed)
    return network_error(allowed.error());
  auto response = client.http().post_json(url, body, headers);
  if (!response) return network_error(response.error());
  if (response->status < 200 || response->status > 299) {
    return Error{
        fmt::format("[{}] {}", response->status, refusal_message(response->body, what.fallback))};
  }
  auto reply = json::from_bytes<Reply>(response->body);
  if (!reply)
    return Error{fmt::format("Failed to parse {} response: {}", what.operation, reply.error().message)};
  return std::move(*reply);
}

std::string_view without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

}  // namespace

Result<PublishClient> new_publish_client(std::string_view base_url) {
  auto client = http::Client::create(http::ClientOptions{});
  if (!client) return Error{fmt::format("Network error during login: {}", client.error().message)};
  return PublishClient(std::string(without_trailing_slashes(base_url)), std::move(*client));
}

Result<std::string> login(PublishClient& client, const PlexonCreds& creds) {
  std::string body = "{";
  json::write_string(body, "email");
  body += ':';
  json::write_string(body, creds.email);
  body += ',';
  json::write_string(body, "password");
  body += ':';
  json::write_string(body, creds.password);
  body += '}';
  VX_TRY(LoginResponse reply, exchange<LoginResponse>(
                                  client, Exchange{kLoginPath, "login", "Login failed"}, body, {}));
  return std::move(reply.token);
}

Result<PublishResult> publish(PublishClient& client, const std::string& token,
                              std::string_view exact_fingerprint) {
  std::string body = "{\"exactFingerprint\":";
  json::write_string(body, exact_fingerprint);
  body += '}';
  return exchange<PlexonPublishResponse>(client,
                                         Exchange{kPublishPath, "publish", "Publish failed"}, body,
                                         {"Authorization: Bearer " + token});
}

}  // namespace veltraxin::plexon_publish
