/*
 * Checks the canonical JSON writer against exact expected text. Numbers use a fixed layout with
 * the fewest digits that read back to the same double. Object keys are sorted at every depth,
 * arrays keep their order, strings take the standard escapes, and integers stay apart from floats.
 */
#include "explainer/canonical_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/text_reader.h"

namespace veltraxin::explainer {
namespace {

// The cases mark where the layout switches. 1e15 is written in full with ".0", but 1e16 takes
// exponent form. 0.00001 stays positional, while 1e-6 becomes "1e-6". Exponents carry no plus sign
// and no leading zeros, and NaN and both infinities become null.
TEST(CanonicalJson, NumbersTakeTheShortestRoundTripDigitsInTheFixedLayout) {
  struct Case {
    double value;
    std::string text;
  };
  const std::vector<Case> cases{
      {100.0, "100.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.5, "1.5"},
      {-42.04, "-42.04"},
      {0.1, "0.1"},
      {0.00001, "0.00001"},
      {0.000012, "0.000012"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {-2.5e-300, "-2.5e-300"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e16"},
      {1.25e17, "1.25e17"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
      {123456.789, "123456.789"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canonical_number(c.value), c.text) << c.text;
    // Each finite case is also read back with strtod, so the expected text must parse to exactly
    // the same double. Since -0.0 equals 0.0 here, the sign of zero is checked only by the text
    // match.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::strtod(c.text.c_str(), nullptr), c.value) << c.text;
    }
  }
}

// Uppercase "B" sorts before "a" and "b", and the non-ASCII key "é" sorts after "zeta". The object
// nested inside the array is sorted too, and 2.0 keeps its ".0".
TEST(CanonicalJson, KeysAreSortedAtEveryDepthAndArraysKeepTheirOrder) {
  auto parsed = json::parse(
      R"({"zeta":1,"b":{"y":[3,{"d":2.0,"c":null}],"a":true},"B":"x","é":"ñ","a":[2,1]})");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(write_canonical_json(*parsed),
            R"({"B":"x","a":[2,1],"b":{"a":true,"y":[3,{"c":null,"d":2.0}]},"zeta":1,"é":"ñ"})");
}

TEST(CanonicalJson, StringsUseTheStandardEscapesAndKeepOtherBytes) {
  json::Value v(std::string("q\"b\\s/\b\f\n\r\t\x01\x1f é €"));
  EXPECT_EQ(write_canonical_json(v), "\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f é €\"");
}

// A value set from an int is written without a fraction (100), while one set from a double is
// written 100.0, so the two stay distinguishable. NaN inside an object becomes null, just like a
// top-level number.
TEST(CanonicalJson, IntegersStayIntegersAndNonFiniteFloatsInsideObjectsAreNull) {
  json::Value v = json::Value::object();
  v.set("stack", 100);
  v.set("neg", -3);
  v.set("nan", std::numeric_limits<double>::quiet_NaN());
  v.set("float", 100.0);
  EXPECT_EQ(write_canonical_json(v), R"({"float":100.0,"nan":null,"neg":-3,"stack":100})");
}

}  // namespace
}  // namespace veltraxin::explainer
