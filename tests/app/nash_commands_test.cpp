// The preflop Nash commands as the page calls them. Every call here is
// refused before the equity matrix is needed, so none of them pays for a
// build; the answered calls run in the executable over a prepared cache.

#include "support/app_fixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "nash/matrix_cache.h"
#include "support/nash_matrices.h"

namespace veltraxin::app {
namespace {

namespace fs = std::filesystem;

// Each body fails either in argument parsing (missing key, wrong type, wrong array length) or in
// the solver's own input checks (stack size, ICM indices, open size, range length).
TEST(NashCommands, ArgumentAndInputFailuresComeBeforeAnyMatrixWork) {
  testing::AppFixture fixture;
  struct Case {
    std::string command;
    std::string body;
    std::string error;
  };
  // Used for both bounds: 1.0 and an open equal to the 20 bb stack are both rejected, so the
  // limits are exclusive.
  const std::string open_error = "open_to_bb must satisfy 1.0 < open_to_bb < eff_stack_bb";
  // Builds 168 ones, one short of the 169 hand classes, to reach the length check.
  std::string range_168 = "[1";
  for (int i = 1; i < 168; ++i) range_168 += ",1";
  range_168 += "]";
  const std::vector<Case> cases{
      {"nash_top_fraction_range", "{}",
       "invalid args `frac` for command `nash_top_fraction_range`: command "
       "nash_top_fraction_range missing required key frac"},
      {"nash_top_fraction_range", R"({"frac":"all"})",
       "invalid args `frac` for command `nash_top_fraction_range`: invalid type: string \"all\", "
       "expected f64"},
      {"solve_push_fold", R"({"config":3})",
       "invalid args `config` for command `solve_push_fold`: invalid type: integer `3`, expected "
       "struct PushFoldConfig"},
      {"solve_push_fold", R"({"config":{"eff_stack_bb":0}})", "eff_stack_bb must be positive"},
      {"solve_push_fold",
       R"({"config":{"eff_stack_bb":10,"icm":{"stacks":[],"payouts":[1],"sb_index":0,"bb_index":1,"chips_per_bb":100}}})",
       "icm.sb_index 0 out of range (stacks.len() = 0)"},
      {"solve_push_fold",
       R"({"config":{"eff_stack_bb":10,"icm":{"stacks":[5,5],"payouts":[1],"sb_index":1,"bb_index":1,"chips_per_bb":100}}})",
       "icm.sb_index and icm.bb_index must differ"},
      {"solve_reshove", R"({"config":{"eff_stack_bb":20,"open_to_bb":1.0,"opener_range":[]}})",
       open_error},
      {"solve_reshove", R"({"config":{"eff_stack_bb":20,"open_to_bb":20,"opener_range":[]}})",
       open_error},
      {"solve_reshove",
       R"({"config":{"eff_stack_bb":20,"open_to_bb":2.5,"opener_range":)" + range_168 + "}}",
       "opener_range must have 169 entries (one per hand class), got 168"},
      {"solve_reshove",
       R"({"config":{"eff_stack_bb":20,"open_to_bb":2.5,"opener_range":[],"icm":[[100,200,300],[70,30],0,3,10]}})",
       "icm.bb_index 3 out of range (stacks.len() = 3)"},
      {"solve_reshove", R"({"config":[20,2.5]})",
       "invalid args `config` for command `solve_reshove`: invalid length 3, expected struct "
       "ReshoveConfig with 5 elements"},
  };
  for (const auto& c : cases) {
    const Answer answer = fixture.call(c.command, c.body);
    EXPECT_FALSE(answer.ok) << c.body;
    EXPECT_EQ(answer.error, c.error) << c.body;
  }
  // The fixture's event sink must stay empty after all the refusals.
  EXPECT_TRUE(fixture.sink->events().empty());
}

// The executable on a data folder whose cache already holds a matrix under
// the built-in parameters (sampled cheaply here): the commands load it and
// answer without a build and without progress events.
class NashCall : public ::testing::Test {
 protected:
  // call() points XDG_DATA_HOME at this folder, so this is where the executable is expected to
  // look for the cache; default MatrixSettings are the parameters the commands use.
  void SetUp() override {
    const fs::path cache = folder.path() / "Veltraxin" / "nash";
    fs::create_directories(cache);
    ASSERT_TRUE(nash::save_equity_matrix_cache(cache, testing::sampled_equity_matrix(200),
                                               nash::MatrixSettings{})
                    .ok());
  }

  struct Run {
    int status = -1;
    std::string out, err;
  };
  // Runs the executable through the shell with APPDATA and LOCALAPPDATA unset, so only
  // XDG_DATA_HOME picks the data folder, and with logging at warn. Output goes to two files read
  // back afterwards. The arguments are wrapped in single quotes, so they must not contain one.
  Run call(const std::string& command, const std::string& arguments) {
    const fs::path out = folder.path() / "out.txt", err = folder.path() / "err.txt";
    const std::string line = "env -u APPDATA -u LOCALAPPDATA XDG_DATA_HOME='" +
                             folder.path().string() + "' VELTRAXIN_LOG=warn '" +
                             VELTRAXIN_BINARY + "' call " + command + " '" + arguments + "' >'" +
                             out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(line.c_str());
    auto text = [](const fs::path& path) {
      std::ifstream in(path);
      std::stringstream s;
      s << in.rdbuf();
      return s.str();
    };
    // An abnormal end, such as a signal, reports -1 instead of an exit code.
    return Run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, text(out), text(err)};
  }

  testing::TemporaryFolder folder;
};

TEST_F(NashCall, CommandsAnswerFromTheCachedMatrix) {
  // With frac 0.004 only the first hand class is in range, giving 1.0 followed by 168 zeros.
  const Run top = call("nash_top_fraction_range", R"({"frac":0.004})");
  EXPECT_EQ(top.status, 0) << top.err;
  std::string expected = "[1.0";
  for (int i = 1; i < 169; ++i) expected += ",0.0";
  EXPECT_EQ(top.out, expected + "]\n");
  // Progress events would show on stderr, so their absence shows no matrix was built.
  EXPECT_EQ(top.err.find("nash-matrix-progress"), std::string::npos) << top.err;

  // A half-big-blind stack settles in one iteration with zero residual, and AA both jams and calls
  // every time.
  const Run push_fold = call("solve_push_fold", R"({"config":{"eff_stack_bb":0.5}})");
  EXPECT_EQ(push_fold.status, 0) << push_fold.err;
  EXPECT_NE(push_fold.out.find(R"("iterations":1,"residual":0.0,"converged":true,"sampled":true})"),
            std::string::npos)
      << push_fold.out;
  EXPECT_EQ(push_fold.out.rfind(R"({"strategies":[{"label":"AA","jam_freq":1.0,"call_freq":1.0})", 0),
            0u)
      << push_fold.out;

  // 5000 iterations without convergence still count as an answer: the exit status must be 0.
  const Run reshove = call("solve_reshove", R"({"config":[20,2.5,0,[]]})");
  EXPECT_EQ(reshove.status, 0) << reshove.err;
  EXPECT_NE(reshove.out.find(R"("iterations":5000,)"), std::string::npos) << reshove.out;
  EXPECT_NE(reshove.out.find(R"("converged":false,"sampled":true})"), std::string::npos);
  EXPECT_EQ(reshove.err.find("nash-matrix-progress"), std::string::npos) << reshove.err;
}

}  // namespace
}  // namespace veltraxin::app
