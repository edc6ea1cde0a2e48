// Publishing and spot explanations from the command line, as the user runs
// them, with every log level switched on: the credentials and the token must
// show up nowhere.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "domain/tree_builder.h"
#include "explainer/decision_explanation.h"
#include "hand_history/pokerstars.h"
#include "json/timestamp.h"
#include "persistence/analysis_results_store.h"
#include "persistence/db.h"
#include "persistence/imported_hand_store.h"
#include "persistence/solve_library_store.h"
#include "persistence/spot_explanation_store.h"
#include "support/analysed_decision.h"
#include "support/fake_cloud_service.h"
#include "support/pokerstars_hands.h"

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
    // The process id in the folder name keeps test processes that run side by side apart, and
    // removing the folder first clears anything left from an earlier run that had the same id.
    folder = fs::temp_directory_path() / ("veltraxin-cloud-cli-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    // call() sets XDG_DATA_HOME to folder, so the binary opens this same veltraxin.db. That is how
    // the rows seeded here and in the explanation test reach the command.
    fs::create_directories(folder / "Veltraxin");
    persistence::Database database;
    ASSERT_TRUE(database.open(folder / "Veltraxin" / "veltraxin.db").ok());
    // Migrations run first so the tables exist before the row is written.
    ASSERT_TRUE(persistence::run_migrations(database).ok());
    persistence::SolveLibraryRecord r;
    r.spot.stack_effective = 100;
    r.spot.pot_initial = 10;
    r.tree = domain::build_game_tree(r.spot, domain::BetSizeRule{{0.5}, false, 1, std::nullopt});
    // "rec-1" is the recordId the publish tests pass, so the command has a stored solve to send.
    r.summary.id = "rec-1";
    r.summary.exact_fingerprint = "exact-1";
    r.summary.family_fingerprint = "fam";
    ASSERT_TRUE(persistence::upsert_library_row(database, r).ok());
  }
  void TearDown() override { fs::remove_all(folder); }

  // Runs `veltraxin call` with the log at trace; stdout and stderr together.
  std::string call(const std::string& plexon_url, const std::string& name,
                   const std::string& arguments, int& status) {
    // The arguments, password included, go into a file passed as @path, so the command string
    // itself never contains them.
    fs::path args = folder / "args.json", out = folder / "out.txt";
    std::ofstream(args) << arguments;
    // APPDATA and LOCALAPPDATA are unset so that only XDG_DATA_HOME decides the data folder. The
    // log runs at trace so every log line is in the output being searched. Stdout and stderr go to
    // one file, and stdin is /dev/null so the child cannot wait on input.
    std::string command =
        "env -u APPDATA -u LOCALAPPDATA XDG_DATA_HOME='" + folder.string() + "' PLEXON_URL='" +
        plexon_url + "' VELTRAXIN_LOG=trace VELTRAXIN_LOG_STYLE=never '" + VELTRAXIN_BINARY +
        "' call " + name + " @'" + args.string() + "' >'" + out.string() + "' 2>&1 </dev/null";
    int raw = std::system(command.c_str());
    // A child killed by a signal yields -1, which matches neither the 0 nor the 1 the tests
    // expect.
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
  std::string output = call(
      platform.base() + "/", "plexon_publish_solve",
      R"({"recordId":"rec-1","creds":{"email":"ann@example.com","password":"pw-9c2e-secret"}})",
      status);
  EXPECT_EQ(status, 0) << output;
  // The answer carries three null fields the fake service never sent, so the command must fill
  // them in before printing.
  EXPECT_NE(output.find(
                R"({"published":true,"remoteId":"r1","publishStatus":"live",)"
                R"("publishedLabSlug":null,"planRequired":null,"publicationBlockedReason":null})"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("pw-9c2e-secret"), std::string::npos) << output;
  EXPECT_EQ(output.find("tok-7a1e-secret"), std::string::npos) << output;
  ASSERT_EQ(platform.requests().size(), 2u);
  // Request 0 is the login and request 1 the publish. The token must have been sent as a bearer
  // header even though it was printed nowhere.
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

TEST_F(CloudCli, SpotExplanationRequestsAreCheckedAndACachedExplanationIsAnswered) {
  struct Case {
    std::string arguments;
    std::string error;
  };
  // lang is case-sensitive, so "ES" is refused. A null forceRefresh passes as absent, so that case
  // fails only later, on the missing analysis. A negative index fails while the arguments are
  // decoded.
  const std::vector<Case> refused{
      {R"({"importedHandId":"h","decisionIndex":2,"lang":"ES"})",
       "unsupported lang 'ES'; expected 'en' or 'es'"},
      {R"({"importedHandId":"h","decisionIndex":2,"lang":"en","forceRefresh":null})",
       "no analysis result for hand h"},
      {R"({"importedHandId":"h","decisionIndex":-1,"lang":"en"})",
       "invalid args `decisionIndex` for command `get_spot_explanation`"},
  };
  int status = -1;
  for (const Case& c : refused) {
    // An empty service URL is enough, since every case fails before any request could be made.
    std::string output = call("", "get_spot_explanation", c.arguments, status);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find(c.error), std::string::npos) << output;
  }

  // A hand whose analysis compared decision 2, and that decision's explanation
  // already cached: the answer needs no service.
  explainer::SpotExplanation cached;
  std::string hand_id;
  {
    persistence::Database database;
    ASSERT_TRUE(database.open(folder / "Veltraxin" / "veltraxin.db").ok());
    auto hand = hand_history::parse_pokerstars_hand(veltraxin::testing::kHandH1).value();
    ASSERT_TRUE(persistence::save_imported_hand(database, hand).ok());
    hand_id = hand.id;
    analysis::AnalysisResult result = persistence::build_empty_analysis_result(hand_id);
    result.decisions = {veltraxin::testing::sample_analysed_decision()};
    ASSERT_TRUE(
        persistence::upsert_terminal(database, hand_id, analysis::AnalysisComplete{result}).ok());
    // The fingerprint is computed from the stored decision, so the lookup for that decision finds
    // this row, and the language Es matches the request's "es".
    cached = {explainer::compute_explanation_fingerprint(result.decisions[0]),
              explainer::ExplanationLang::Es,
              "Texto guardado: -42.0 mBB/100.",
              {{"EV loss vs best", "-42.0 mBB/100"}},
              "anthropic",
              "model-3",
              12,
              json::parse_rfc3339("2024-05-01T10:00:00Z").value()};
    ASSERT_TRUE(persistence::save_spot_explanation(database, cached).ok());
  }
  std::string output =
      call("", "get_spot_explanation",
           R"({"importedHandId":")" + hand_id + R"(","decisionIndex":2,"lang":"es"})", status);
  EXPECT_EQ(status, 0) << output;
  // The output must hold exactly what write_explanation_wrapper_json gives for the stored record,
  // showing the cached row is answered without a new explanation being made.
  EXPECT_NE(output.find(explainer::write_explanation_wrapper_json(cached)), std::string::npos)
      << output;
}

}  // namespace
