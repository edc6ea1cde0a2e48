#include "support/app_fixture.h"

#include <gtest/gtest.h>

namespace veltraxin::app {
namespace {

TEST(ConfigHash, IgnoresKeyOrderAtEveryDepthButNotArrayOrder) {
  testing::AppFixture fixture;
  auto hash = [&](const std::string& config) {
    Answer answer = fixture.call("compute_solve_config_hash", R"({"config":)" + config + "}");
    EXPECT_TRUE(answer.ok) << config;
    return answer.json;
  };
  // sha256 of the canonical text {"a":[2.0,"x"],"b":1}
  EXPECT_EQ(hash(R"({"b":1,"a":[2.0,"x"]})"),
            "\"a4aa3403f0baab228ebd6cd54a0b209d8d3e6b70aa4a1c34663472bfb079a505\"");
  EXPECT_EQ(hash(R"({"x":{"q":1,"p":[1,{"z":0,"y":1}]},"a":true})"),
            hash(R"({"a":true,"x":{"p":[1,{"y":1,"z":0}],"q":1}})"));
  EXPECT_NE(hash("[1,2]"), hash("[2,1]"));
  EXPECT_EQ(hash("null").size(), 66u);
  EXPECT_EQ(fixture.call("compute_solve_config_hash", "{}").error,
            "invalid args `config` for command `compute_solve_config_hash`: command "
            "compute_solve_config_hash missing required key config");
}

}  // namespace
}  // namespace veltraxin::app
