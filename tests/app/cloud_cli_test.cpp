// Publishing from the command line, as the user runs it, with every log level
// switched on: the credentials and the token must show up nowhere.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "domain/tree_builder.h"
#include "persistence/db.h"
#include "persistence/solve_library_store.h"
#include "support/fake_cloud_service.h"

namespace {

namespace fs = std::filesystem;
using namespace veltraxin;

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CloudCli : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("veltraxin-cloud-cli-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "Veltraxin");
    persistence::Database database;
    ASSERT_TRUE(database.open(folder / "Veltraxin" / "veltraxin.db").ok());
    ASSERT_TRUE(persistence::run_migrations(database).ok());
    persistence::SolveLibraryRecord r;
    r.spot.stack_effective = 100;
    r.spot.pot_initial = 10;
    r.tree = domain::build_game_tree(r.spot, domain::BetSizeRule{{0.5}, false, 1, std::nullopt});
    r.summary.id = "rec-1";
    r.summary.exact_fingerprint = "exact-1";
    r.summary.family_fingerprint = "fam";
    ASSERT_TRUE(persistence::upsert_library_row(database, r).ok());
  }
  void TearDown() override { fs::remove_all(folder); }

  // Runs `veltraxin call` with the log at trace; stdout and stderr together.
  std::string call(const std::string& plexon_url, const std::string& name,
                   const std::string& arguments, int& status) {
    fs::path args = folder / "args.json", out = folder / "out.txt";
    std::ofstream(args) << arguments;
    std::string command = "env -u APPDATA -u LOCALAPPDATA XDG_DATA_HOME='" + folder.string() +
                          "' PLEXON_URL='" + plexon_url +
                          "' VELTRAXIN_LOG=trace VELTRAXIN_LOG_STYLE=never '" + VELTRAXIN_BINARY +
                          "' call " + name + " @'" + args.string() + "' >'" + out.string() +
                          "' 2>&1 </dev/null";
    int raw = std::system(command.c_str());
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return read_file(out);
  }

  fs::path folder;
};

TEST_F(CloudCli, PublishingAtTraceLevelShowsNeitherPasswordNorToken) {
  veltraxin::testing::FakeCloudService platform;
  platform.answer("/api/auth/desktop/login", 200, R"({"token":"tok-7a1e-secret"})");
  platform.answer("/api/solver/desktop-publish", 200,
                  R"({"published":true,"remoteId":"r1","publishStatus":"live"})");
  int status = -1;
  std::string output =
      call(platform.base() + "/", "plexon_publish_solve",
           R"({"recordId":"rec-1","creds":{"email":"ann@example.com","password":"pw-9c2e-secret"}})",
           status);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find(R"({"published":true,"remoteId":"r1","publishStatus":"live",)"
                        R"("publishedLabSlug":null,"planRequired":null,"publicationBlockedReason":null})"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("pw-9c2e-secret"), std::string::npos) << output;
  EXPECT_EQ(output.find("tok-7a1e-secret"), std::string::npos) << output;
  ASSERT_EQ(platform.requests().size(), 2u);
  EXPECT_EQ(platform.requests()[1].header("Authorization"), "Bearer tok-7a1e-secret");
}

TEST_F(CloudCli, PlainHttpToAnotherMachineIsRefused) {
  int status = -1;
  std::string output =
      call("http://plexon.example.com", "plexon_publish_solve",
           R"({"recordId":"rec-1","creds":["ann@example.com","pw-9c2e-secret"]})", status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(output.find("Network error during login: plain http is allowed only for loopback "
                        "hosts: http://plexon.example.com"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("pw-9c2e-secret"), std::string::npos) << output;
}

}  // namespace
