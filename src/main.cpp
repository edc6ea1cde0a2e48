/*
 * Command-line entry point. It parses at most one subcommand: serve with an optional port, or call
 * with a command name, an argument source and --wait. It then hands those options to run_serve or
 * run_call.
 */
#include "app/shell_runs.h"

#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv) {
  CLI::App cli{"Veltraxin core"};
  cli.set_version_flag("--version", std::string("veltraxin ") + VELTRAXIN_VERSION);
  cli.require_subcommand(0, 1);

  std::uint16_t port = 0;
  CLI::App* serve = cli.add_subcommand("serve", "Serve the command interface on 127.0.0.1");
  serve->add_option("--port", port, "Port to listen on (0 picks a free one)");

  veltraxin::app::CallOptions call_options;
  CLI::App* call = cli.add_subcommand("call", "Run one command and print its result");
  call->add_option("command", call_options.command, "Command name")->required();
  call->add_option("arguments", call_options.arguments,
                   "Argument object: JSON text, @file, or - for stdin (default {})");
  call->add_flag("--wait", call_options.wait,
                 "Stay until the solves and analyses the command started have finished");

  // Returns early from main on a parse error or a help or version request.
  CLI11_PARSE(cli, argc, argv);
  if (serve->parsed()) veltraxin::app::run_serve(port);
  if (call->parsed()) veltraxin::app::run_call(call_options);
  // Reached after whichever run returns, and also when no subcommand was given.
  std::cout << "veltraxin " << VELTRAXIN_VERSION << "\n";
  return 0;
}
