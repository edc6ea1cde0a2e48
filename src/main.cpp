#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv) {
  CLI::App app{"Veltraxin core"};
  app.set_version_flag("--version", std::string("veltraxin ") + VELTRAXIN_VERSION);
  CLI11_PARSE(app, argc, argv);
  std::cout << "veltraxin " << VELTRAXIN_VERSION << "\n";
  return 0;
}
