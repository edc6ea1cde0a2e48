#pragma once
// The publishing platform's client: the desktop login that trades the user's
// credentials for a bearer token, the publication request, and the one rule by
// which both turn failures into the texts the page shows.
//
// Credentials and the token live in memory for one publishing call only: they
// are sent, never stored, and never written to a log line at any level.
// Requests go only to https, or to plain http on this machine (see
// core/http_client.h).

#include <optional>
#include <string>
#include <string_view>

#include "core/http_client.h"
#include "core/result.h"
#include "json/record.h"
#include "plexon_publish/api_error.h"

namespace veltraxin::plexon_publish {

// The user's platform login, as the page sends it. It has no printable form:
// its JSON kind reads and refuses to write (see below).
struct PlexonCreds {
  std::string email;
  std::string password;
};

struct LoginResponse {
  std::string token;
};

// The platform's reply to a publication, handed to the page field for field.
struct PlexonPublishResponse {
  bool published = false;
  std::string remote_id;
  std::string publish_status;
  std::optional<std::string> published_lab_slug;
  std::optional<std::string> plan_required;
  std::optional<std::string> publication_blocked_reason;

  bool operator==(const PlexonPublishResponse&) const = default;
};
using PublishResult = PlexonPublishResponse;

class PublishClient {
 public:
  const std::string& base_url() const { return base_url_; }
  http::Client& http() { return client_; }

 private:
  friend Result<PublishClient> new_publish_client(std::string_view base_url);
  PublishClient(std::string base_url, http::Client client)
      : base_url_(std::move(base_url)), client_(std::move(client)) {}
  std::string base_url_;  // trailing "/" removed; may be empty
  http::Client client_;
};

// A client with the 30-second time-out and no headers of its own. A client that
// cannot be built fails ("Network error during login: HTTP client could not be
// created") rather than falling back to one without the time-out.
Result<PublishClient> new_publish_client(std::string_view base_url);

// POST "/api/auth/desktop/login"; the bearer token, or the error rule's text.
Result<std::string> login(PublishClient& client, const PlexonCreds& creds);

// POST "/api/solver/desktop-publish" with the token; the decoded reply.
Result<PublishResult> publish(PublishClient& client, const std::string& token,
                              std::string_view exact_fingerprint);

}  // namespace veltraxin::plexon_publish

namespace veltraxin::json {

template <>
struct RecordForm<plexon_publish::PlexonCreds> {
  static constexpr std::string_view name = "PlexonCreds";
  static constexpr auto fields =
      std::make_tuple(required("email", &plexon_publish::PlexonCreds::email),
                      required("password", &plexon_publish::PlexonCreds::password));
};

// Read from an object or a two-element array; never written, so no code path
// can turn a password back into text.
template <>
struct Kind<plexon_publish::PlexonCreds> : RecordKind<plexon_publish::PlexonCreds> {
  static void write(std::string&, const plexon_publish::PlexonCreds&) = delete;
  static Value to_value(const plexon_publish::PlexonCreds&) = delete;
};

template <>
struct RecordForm<plexon_publish::LoginResponse> {
  static constexpr std::string_view name = "LoginResponse";
  static constexpr auto fields =
      std::make_tuple(required("token", &plexon_publish::LoginResponse::token));
};

template <>
struct RecordForm<plexon_publish::PlexonPublishResponse> {
  using R = plexon_publish::PlexonPublishResponse;
  static constexpr std::string_view name = "PlexonPublishResponse";
  static constexpr auto fields = std::make_tuple(
      required("published", &R::published), required("remoteId", &R::remote_id),
      required("publishStatus", &R::publish_status),
      optional("publishedLabSlug", &R::published_lab_slug),
      optional("planRequired", &R::plan_required),
      optional("publicationBlockedReason", &R::publication_blocked_reason));
};

}  // namespace veltraxin::json
