#pragma once
// The two forms of the shell stand-in, as the executable runs them.

#include <cstdint>
#include <string>

namespace veltraxin::app {

struct CallOptions {
  std::string command;
  // The argument object: JSON text, "@path" for a file, "-" for stdin; empty means {}.
  std::string arguments;
  // Stay until the worker threads the command started have finished.
  bool wait = false;
};

// `veltraxin call`: start-up, one command, its answer; ends the process with
// status 0 or 1 (1 also when a waited solve failed or could not store its
// result). At its end, and on SIGINT or SIGTERM, the solves still running are
// cancelled and given up to 10 s to store their rows.
[[noreturn]] void run_call(const CallOptions& options);

// `veltraxin serve`: start-up, then HTTP on 127.0.0.1 until SIGINT or SIGTERM,
// holding the data folder's serve lock throughout. On the signal the running
// solves are cancelled and given up to 10 s to store their rows. Ends the
// process; the shared objects are never torn down under a worker that may
// still use them.
[[noreturn]] void run_serve(std::uint16_t port);

// Ends the process after flushing the log and the standard streams, without
// running static destructors: worker threads still busy (a solve started by a
// call without --wait) simply end with the process, as they would at any exit.
[[noreturn]] void exit_process(int status);

}  // namespace veltraxin::app
