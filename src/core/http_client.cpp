#include "core/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

namespace veltraxin::http {

namespace {

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The host as libcurl will connect to it (IPv4 already normalised to a dotted
// quad, IPv6 in brackets).
bool is_loopback_host(std::string host) {
  if (equals_ignoring_case(host, "localhost")) return true;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    in6_addr address{};
    return inet_pton(AF_INET6, host.c_str(), &address) == 1 &&
           std::memcmp(&address, &in6addr_loopback, sizeof address) == 0;
  }
  in_addr address{};
  if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

enum class Destination { Https, LoopbackHttp };

// Parses `url` the way the transfer will use it and decides whether it may be
// sent to. The parsed handle is what the transfer then uses, so the host
// checked is the host connected to.
Result<std::pair<UrlHandle, Destination>> parse_destination(std::string_view url,
                                                            std::string_view shown) {
  init_curl_once();
  UrlHandle parsed(curl_url());
  if (!parsed) return Error{std::string(kClientNotCreated)};
  std::string text(url);
  if (CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0); code != CURLUE_OK)
    return Error{fmt::format("{}: {}", curl_url_strerror(code), shown)};
  CurlText scheme, host;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK)
    return Error{fmt::format("URL has no host: {}", shown)};
  std::string_view scheme_text(scheme.text);
  if (scheme_text == "https") return std::pair{std::move(parsed), Destination::Https};
  if (scheme_text == "http" && is_loopback_host(host.text))
    return std::pair{std::move(parsed), Destination::LoopbackHttp};
  return Error{fmt::format("plain http is allowed only for loopback hosts: {}", shown)};
}

// The reply's body as it arrives, up to kMaxReplyBytes. A platform that
// streams without end would otherwise grow it until the time-out.
struct ReplyBody {
  std::string* text = nullptr;
  bool too_large = false;
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
  auto* body = static_cast<ReplyBody*>(target);
  const std::size_t bytes = size * count;
  if (bytes > kMaxReplyBytes - body->text->size()) {
    body->too_large = true;
    return 0;  // anything but `bytes` makes libcurl abort the transfer
  }
  body->text->append(data, bytes);
  return bytes;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  bool add(const std::string& header) {
    curl_slist* grown = curl_slist_append(list, header.c_str());
    if (!grown) return false;
    list = grown;
    return true;
  }
};

}  // namespace

Status check_secure_destination(std::string_view url, std::string_view shown) {
  auto parsed = parse_destination(url, shown);
  if (!parsed) return parsed.error();
  return {};
}

struct Client::Handle {
  CURL* curl = nullptr;
  char error_text[CURL_ERROR_SIZE] = {};
  ~Handle() {
    if (curl) curl_easy_cleanup(curl);
  }
};

Client::Client(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

Result<Client> Client::create(const ClientOptions& options) {
  init_curl_once();
  // libcurl reads a zero time-out as "wait for ever"; such a client is never built.
  if (options.timeout.count() <= 0) return Error{std::string(kClientNotCreated)};
  auto handle = std::make_unique<Handle>();
  handle->curl = curl_easy_init();
  if (!handle->curl) return Error{std::string(kClientNotCreated)};
  CURL* curl = handle->curl;
  bool set = curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
             curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                              static_cast<long>(options.timeout.count())) == CURLE_OK &&
             curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
             curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
             curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
             curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L) == CURLE_OK &&
             curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, handle->error_text) == CURLE_OK;
  if (set && options.user_agent)
    set = curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent->c_str()) == CURLE_OK;
  if (!set) return Error{std::string(kClientNotCreated)};
  return Client(std::move(handle));
}

Result<Response> Client::post_json(std::string_view url, std::string_view body,
                                   const std::vector<std::string>& extra_headers) {
  VX_TRY(auto destination, parse_destination(url, url));
  auto& [parsed, kind] = destination;
  CURL* curl = handle_->curl;
  handle_->error_text[0] = '\0';

  // A line break inside a header (a peer's token, say) would let its text
  // write headers of its own.
  for (const std::string& header : extra_headers) {
    if (header.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return Error{"header holds a line break"};
  }
  HeaderList headers;
  bool listed = headers.add("Content-Type: application/json");
  for (const std::string& header : extra_headers) listed = listed && headers.add(header);
  if (!listed) return Error{std::string(kClientNotCreated)};

  Response response;
  ReplyBody reply{&response.body};
  // Plain http is only ever meant for this machine: no proxy may see it.
  const char* protocols = kind == Destination::Https ? "https" : "http";
  bool set =
      curl_easy_setopt(curl, CURLOPT_CURLU, parsed.get()) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_PROXY, kind == Destination::Https ? nullptr : "") ==
          CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_POST, 1L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) ==
          CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, std::string(body).c_str()) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append_body) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply) == CURLE_OK;
  if (!set) return Error{std::string(kClientNotCreated)};

  CURLcode performed = curl_easy_perform(curl);
  // The handle must not keep pointers to the headers and URL freed below.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_CURLU, nullptr);
  if (performed != CURLE_OK) {
    if (reply.too_large) return Error{std::string(kReplyTooLarge)};
    std::string detail = handle_->error_text;
    if (detail.empty()) detail = curl_easy_strerror(performed);
    return Error{detail};
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace veltraxin::http
