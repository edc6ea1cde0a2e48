#include "app/shell_runs.h"

#include "app/access_token.h"
#include "app/app_context.h"
#include "app/call.h"
#include "app/call_events.h"
#include "app/command_table.h"
#include "app/event_hub.h"
#include "app/http_server.h"
#include "app/logging_setup.h"
#include "app/serve_lock.h"
#include "app/startup.h"
#include "core/log.h"
#include "core/parallel_workers.h"
#include "core/worker_threads.h"
#include "json/text_reader.h"
#include "json/value.h"
#include "json/writer.h"
#include "persistence/db.h"

#include <signal.h>

#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>

#include <cstdio>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace veltraxin::app {

namespace {
constexpr std::string_view kTarget = "veltraxin_lib::app";

Result<std::string> read_arguments(const std::string& source) {
  if (source.empty()) return std::string("{}");
  if (source == "-") {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  if (source.front() == '@') {
    std::ifstream file(source.substr(1), std::ios::binary);
    if (!file) return make_error(fmt::format("Could not read {}", source.substr(1)));
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  return source;
}

// SIGINT and SIGTERM, blocked in every thread and taken by sigwait only.
sigset_t block_stop_signals() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  return stop_signals;
}

// Writes `text` and a line break as fmt::print would, failing the same way,
// but from the text itself: fmt::print first copies what it prints into a
// buffer of its own, and an import's answer runs to hundreds of megabytes.
void print_line(std::FILE* out, std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), out) < text.size() || std::fputc('\n', out) == EOF) {
    throw fmt::system_error(errno, "cannot write to file");
  }
}

// Answers the call and waits for an asynchronous command's task to answer.
Answer invoke_and_wait(CommandHandler& handler, const std::string& name, CallPayload payload) {
  auto answered = std::make_shared<std::promise<Answer>>();
  auto answer = answered->get_future();
  invoke_or_reject(handler, name, std::move(payload),
                   [answered](Answer a) { answered->set_value(std::move(a)); });
  return answer.get();
}

// What a waited solve left in its final state that makes the call fail: an
// error, or a result that could not be stored. None for a solve that ended
// well, or when the answer started no solve.
std::optional<std::string> waited_solve_failure(CommandHandler& handler,
                                                const std::string& answer_json) {
  auto started = json::parse(answer_json);
  if (!started || !started->is_object()) return std::nullopt;
  const json::Value* solve_id = started->find("solve_id");
  if (!solve_id || !solve_id->is_string()) return std::nullopt;
  json::Value arguments = json::Value::object();
  arguments.set("solveId", solve_id->as_string());
  Answer status =
      invoke_and_wait(handler, "get_solve_status", CallPayload{false, json::to_text(arguments)});
  if (!status.ok) return status.error;
  auto state = json::parse(status.json);
  if (!state) return std::nullopt;
  if (const json::Value* error = state->find("error"); error && error->is_string()) {
    return "Solve failed: " + error->as_string();
  }
  if (const json::Value* warning = state->find("warning"); warning && warning->is_string()) {
    constexpr std::string_view kNotSaved = "Result not saved: ";
    const std::string& text = warning->as_string();
    if (std::size_t at = text.find(kNotSaved); at != std::string::npos) return text.substr(at);
  }
  return std::nullopt;
}

// What a waited analysis left that makes the call fail: its run ended failed,
// a result that could not be stored among the reasons. None for an analysis
// that ended complete or cancelled, or when the command started none.
std::optional<std::string> waited_analysis_failure(CommandHandler& handler,
                                                   std::string_view command,
                                                   const std::string& arguments_json) {
  if (command != "analyze_hand") return std::nullopt;
  auto arguments = json::parse(arguments_json);
  if (!arguments || !arguments->is_object()) return std::nullopt;
  const json::Value* request = arguments->find("request");
  if (!request || !request->is_object()) return std::nullopt;
  const json::Value* hand_id = request->find("imported_hand_id");
  if (!hand_id || !hand_id->is_string()) return std::nullopt;
  json::Value query = json::Value::object();
  query.set("importedHandId", hand_id->as_string());
  Answer status =
      invoke_and_wait(handler, "get_analysis_status", CallPayload{false, json::to_text(query)});
  if (!status.ok) return status.error;
  auto state = json::parse(status.json);
  if (!state || !state->is_object()) return std::nullopt;
  const json::Value* kind = state->find("kind");
  if (!kind || !kind->is_string() || kind->as_string() != "failed") return std::nullopt;
  const json::Value* error = state->find("error");
  const std::string text = error && error->is_string() ? error->as_string() : std::string();
  if (text.starts_with("Result not saved: ")) return text;
  return "Analysis failed: " + text;
}
}  // namespace

[[noreturn]] void exit_process(int status) {
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

namespace {
// The stop signal a call received, 0 while none has. Once it is set, the
// signal thread owns the process's end: it shuts down and exits 128 + signal.
std::atomic<int> call_stop_signal{0};

// Ends a call with `status`, unless a stop signal came first: then the exit
// status is the signal's, and the signal thread is left to give it.
[[noreturn]] void finish_call(int status) {
  if (call_stop_signal.load() != 0) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  exit_process(status);
}

// Under an address-space limit, the threads are fitted to it before any
// exists, so that none has an arena of its own yet; without one, nothing is
// done (see core/parallel_workers.h).
void prepare_threads() {
  limit_malloc_arenas();
  start_parallel_workers();
}

}  // namespace

[[noreturn]] void run_call(const CallOptions& options) {
  // Ctrl-C stops the solves this call started and lets them store what they
  // have, instead of cutting their rows off half written.
  sigset_t stop_signals = block_stop_signals();
  init_logging(log_settings_from_environment());
  prepare_threads();
  StartupHooks hooks = default_startup_hooks();
  SharedState state = start_up(hooks);

  bool progress_bar = options.wait && ::isatty(STDERR_FILENO);
  auto printer =
      std::make_shared<CallEventPrinter>(stderr, options.wait ? stdout : nullptr, progress_bar);
  AppHandle app(printer, std::make_shared<WorkerThreads>());
  CommandTable table(state, app);

  try {
    std::thread([stop_signals, state, app] {
      int signal = 0;
      sigwait(&stop_signals, &signal);
      call_stop_signal.store(signal);
      shut_down(state, app);
      exit_process(128 + signal);
    }).detach();
  } catch (const std::system_error&) {
    // No room left for the thread's stack: the call cannot run.
    fmt::print(stderr, "{}\n", out_of_memory_answer(options.command).error);
    finish_call(1);
  }

  auto arguments = read_arguments(options.arguments);
  if (!arguments) {
    fmt::print(stderr, "{}\n", arguments.error().message);
    finish_call(1);
  }
  const std::string arguments_json = *arguments;
  Answer answer =
      invoke_and_wait(table, options.command, CallPayload{false, std::move(*arguments)});
  if (!answer.ok) {
    fmt::print(stderr, "{}\n", answer.error);
    finish_call(1);
  }
  print_line(stdout, answer.json);
  std::fflush(stdout);
  int status = 0;
  if (options.wait) {
    app.workers()->wait_idle();
    auto failure = waited_solve_failure(table, answer.json);
    if (!failure) failure = waited_analysis_failure(table, options.command, arguments_json);
    if (failure) {
      fmt::print(stderr, "{}\n", *failure);
      status = 1;
    }
  }
  // A solve left running by a call that does not wait ends cancelled, with
  // its row stored, rather than cut off by the end of the process.
  shut_down(state, app);
  finish_call(status);
}

[[noreturn]] void run_serve(std::uint16_t port) {
  // Blocked before any thread exists, so every thread inherits the mask and
  // the two signals arrive only at the sigwait below.
  sigset_t stop_signals = block_stop_signals();

  init_logging(log_settings_from_environment());
  // A second server on the same folder leaves before touching anything.
  auto folder = persistence::resolve_data_folder();
  if (!folder) {
    VX_ERROR(kTarget, "error while running Veltraxin: {}", folder.error().message);
    exit_process(1);
  }
  auto serve_lock = ServeLock::acquire(*folder);
  if (!serve_lock) {
    fmt::print(stderr, "{}\n", serve_lock.error().message);
    exit_process(1);
  }

  prepare_threads();
  StartupHooks hooks = default_startup_hooks();
  SharedState state = start_up(hooks);

  auto context = generate_context_on_large_stack();
  if (!context) {
    VX_ERROR(kTarget, "{}", context.error().message);
    exit_process(1);
  }
  auto hub = std::make_shared<EventHub>();
  AppHandle app(hub, std::make_shared<WorkerThreads>());
  CommandTable table(state, app);

  auto token = new_access_token();
  if (!token) {
    VX_ERROR(kTarget, "error while running Veltraxin: {}", token.error().message);
    exit_process(1);
  }
  HttpServer server(table, hub, std::move(*context), *token);
  auto bound = server.bind(port);
  if (!bound) {
    VX_ERROR(kTarget, "error while running Veltraxin: {}", bound.error().message);
    exit_process(1);
  }
  if (auto recorded = serve_lock->record_port(*bound); !recorded) {
    VX_WARN(kTarget, "{}", recorded.error().message);
  }
  std::filesystem::path access_file = *folder / "serve-access.json";
  if (auto written = write_access_file(access_file, *bound, *token); !written) {
    VX_ERROR(kTarget, "error while running Veltraxin: {}", written.error().message);
    exit_process(1);
  }
  fmt::print(stdout, "Listening on http://127.0.0.1:{}\nAccess file: {}\n", *bound,
             access_file.string());
  std::fflush(stdout);

  std::thread listener([&server] {
    server.run();
    // A listener that ends by itself (it could not serve) must not leave the
    // main thread waiting for a signal that never comes.
    ::kill(::getpid(), SIGTERM);
  });
  setup_app(state, app, hooks);
  int signal = 0;
  sigwait(&stop_signals, &signal);
  VX_INFO(kTarget, "Stopping on signal {}", signal);
  server.stop();
  listener.join();
  // No new command arrives now; the running solves are cancelled and given
  // the time to store their rows.
  shut_down(state, app);
  std::error_code ignored;
  std::filesystem::remove(access_file, ignored);
  exit_process(0);
}

}  // namespace veltraxin::app
