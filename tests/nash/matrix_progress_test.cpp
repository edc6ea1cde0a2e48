/*
 * Checks the JSON form of matrix_progress: keys come in the order done, total, percent, and
 * percent is done × 100 / total rounded down (1 of 3 gives 33, 2 of 3 gives 66). A total of zero
 * divides as one, so 2 done of 0 gives 200.
 */
#include "nash/matrix_progress.h"

#include <gtest/gtest.h>

namespace veltraxin::nash {
namespace {

TEST(MatrixProgress, PercentIsIntegerDivisionWithAnEmptyBuildCountingAsOne) {
  struct Case {
    std::uint64_t done, total;
    std::string expected;
  };
  std::vector<Case> cases{
      {1, 3, R"({"done":1,"total":3,"percent":33})"},
      {2, 3, R"({"done":2,"total":3,"percent":66})"},
      {3, 3, R"({"done":3,"total":3,"percent":100})"},
      {14365, 14365, R"({"done":14365,"total":14365,"percent":100})"},
      {2, 0, R"({"done":2,"total":0,"percent":200})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(json::to_text(matrix_progress(c.done, c.total)), c.expected);
}

}  // namespace
}  // namespace veltraxin::nash
