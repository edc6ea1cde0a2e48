// The executable's two forms, run as the user runs them, on a temporary data
// folder.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("veltraxin-cli-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // The data folder goes to XDG_DATA_HOME; APPDATA and LOCALAPPDATA are cleared
  // so the user's own folder is never touched.
  std::string environment() const {
    return "env -u APPDATA -u LOCALAPPDATA XDG_DATA_HOME='" + folder.string() +
           "' VELTRAXIN_LOG=warn VELTRAXIN_LOG_STYLE=never ";
  }

  RunResult run(const std::string& arguments, const std::string& stdin_text = "") {
    fs::path in = folder / "stdin.txt", out = folder / "stdout.txt", err = folder / "stderr.txt";
    std::ofstream(in) << stdin_text;
    std::string command = environment() + "'" + VELTRAXIN_BINARY + "' " + arguments + " <'" +
                          in.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
    int status = std::system(command.c_str());
    return RunResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
  }

  fs::path folder;
};

TEST_F(CliTest, CallPrintsTheResultOrTheErrorTextWithItsExitStatus) {
  struct Case {
    std::string arguments;
    std::string stdin_text;
    int status;
    std::string out;
    std::string err;
  };
  std::ofstream(folder / "args.json") << R"({"stackEffective":1000,"pot":300})";
  std::vector<Case> cases{
      {R"(call compute_spr '{"stackEffective":1000,"pot":300}')", "", 0, "3.3333333333333335\n",
       ""},
      {"call compute_spr @'" + (folder / "args.json").string() + "'", "", 0, "3.3333333333333335\n",
       ""},
      {"call compute_spr -", R"({"stackEffective":10,"pot":0})", 0, "0.0\n", ""},
      {"call compute_spr", "", 1, "",
       "invalid args `stackEffective` for command `compute_spr`: command compute_spr missing "
       "required key stackEffective\n"},
      {"call Compute_spr '{}'", "", 1, "", "Command Compute_spr not found\n"},
      {"call compute_spr @'" + (folder / "missing.json").string() + "'", "", 1, "",
       "Could not read " + (folder / "missing.json").string() + "\n"},
  };
  for (const auto& c : cases) {
    RunResult result = run(c.arguments, c.stdin_text);
    EXPECT_EQ(result.status, c.status) << c.arguments;
    EXPECT_EQ(result.out, c.out) << c.arguments;
    EXPECT_EQ(result.err, c.err) << c.arguments;
  }
  // The database was made in the temporary data folder.
  EXPECT_TRUE(fs::exists(folder / "Veltraxin" / "veltraxin.db"));
}

TEST_F(CliTest, ServeAnswersWithTheTokenFromItsAccessFileAndStopsCleanlyOnSigterm) {
  fs::path out = folder / "serve-out.txt";
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::string command =
        "exec " + environment() + "'" + VELTRAXIN_BINARY + "' serve >'" + out.string() + "' 2>&1";
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  fs::path access = folder / "Veltraxin" / "serve-access.json";
  for (int i = 0; i < 500 && !fs::exists(access); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(access)) << read_file(out);
  EXPECT_EQ(fs::status(access).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  std::string text = read_file(access);
  int port = std::stoi(text.substr(text.find(':') + 1));
  std::string token = text.substr(text.find("\"token\":\"") + 9, 64);

  httplib::Client client("127.0.0.1", port);
  auto refused =
      client.Post("/invoke/compute_spr", R"({"stackEffective":1,"pot":4})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  auto answered = client.Post("/invoke/compute_spr", {{"Authorization", "Bearer " + token}},
                              R"({"stackEffective":1,"pot":4})", "application/json");
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
  EXPECT_EQ(answered->body, "0.25");

  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << read_file(out);
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(out);
  EXPECT_FALSE(fs::exists(access));                          // the token dies with the server
  EXPECT_EQ(read_file(out).find(token), std::string::npos);  // and was never printed
}

}  // namespace
