#include "support/app_fixture.h"

#include <gtest/gtest.h>

namespace veltraxin::app {
namespace {

TEST(SolveCommands, SteeringBeforeAnySolveAnswersNotFound) {
  testing::AppFixture fixture;
  struct Case {
    std::string command;
    std::string expected_error;
  };
  std::vector<Case> cases{
      {"pause_solve", "Solve not found or not running"},
      {"resume_solve", "Solve not found or not running"},
  };
  for (const auto& c : cases) {
    Answer answer = fixture.call(c.command, R"({"solveId":"0f6c"})");
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_EQ(answer.error, c.expected_error) << c.command;
    EXPECT_EQ(fixture.call(c.command, "{}").error, "invalid args `solveId` for command `" +
                                                       c.command + "`: command " + c.command +
                                                       " missing required key solveId");
  }
}

}  // namespace
}  // namespace veltraxin::app
