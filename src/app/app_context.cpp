/*
 * Builds the application context: a content security policy that also allows connecting to the
 * explanation service and the default publishing address, plus an embedded index page. The
 * large-stack variant runs `generate_context` on a separate pthread with an 8 MiB stack and waits
 * for it to finish before returning its result.
 */
#include "app/app_context.h"

#include "commands/plexon_url.h"

#include <pthread.h>

#include <fmt/format.h>

namespace veltraxin::app {

namespace {
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

std::string index_html(const WindowConfig& window) {
  return fmt::format(
      "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>{}</title>\n</head>\n<body>\n<h1>Veltraxin core {}</h1>\n"
      "<p>The command interface is served here: POST /invoke/&lt;command&gt;, "
      "events on GET /events.</p>\n</body>\n</html>\n",
      window.title, VELTRAXIN_VERSION);
}

// `out` is the caller's `AppContext`. The thread writes straight into it, so the caller must keep
// it alive until the join.
void* generate_context_thread(void* out) {
  *static_cast<AppContext*>(out) = generate_context();
  return nullptr;
}
}  // namespace

AppContext generate_context() {
  AppContext context;
  context.content_security_policy = fmt::format(
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data:; font-src 'self'; connect-src 'self' {} {}",
      kExplainerServiceUrl, commands::kDefaultPlexonUrl);
  context.assets["/index.html"] =
      EmbeddedAsset{"text/html; charset=utf-8", index_html(context.window)};
  return context;
}

Result<AppContext> generate_context_on_large_stack() {
  AppContext context;
  pthread_attr_t attributes;
  pthread_t thread;
  // The `&&` chain stops at the first failing step, so the thread is created only when both
  // attribute calls succeeded.
  bool created = pthread_attr_init(&attributes) == 0 &&
                 pthread_attr_setstacksize(&attributes, kContextStackBytes) == 0 &&
                 pthread_create(&thread, &attributes, generate_context_thread, &context) == 0;
  pthread_attr_destroy(&attributes);
  if (!created) return make_error("unable to create thread with 8MiB stack");
  // The join is what makes `context` complete and safe to return, since the thread filled it in
  // place.
  pthread_join(thread, nullptr);
  return context;
}

}  // namespace veltraxin::app
