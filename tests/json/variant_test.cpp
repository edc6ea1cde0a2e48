// Enumerations whose variants carry fields: externally tagged ({"Variant":{...}}) and
// internally tagged ({"kind":"Variant",...}).

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "json/record.h"
#include "support/json_outcomes.h"

namespace veltraxin {

// CacheHit, Fresh and Skipped are Source's alternatives; Skipped has no fields, so it is written
// as a unit variant.
struct CacheHit {
  std::string id;
};
struct Fresh {
  std::uint64_t iterations = 0;
};
struct Skipped {};
using Source = std::variant<CacheHit, Fresh, Skipped>;

// Progress's alternatives are written internally tagged, as its VariantForm's tag member selects.
struct Pending {};
struct InProgress {
  std::uint32_t done = 0;
  std::uint32_t total = 0;
};
struct Failed {
  std::string error;
};
using Progress = std::variant<Pending, InProgress, Failed>;

}  // namespace veltraxin

namespace veltraxin::json {

// Each alternative's RecordForm marks it as a variant and names it "Enum::Variant", the form
// quoted in errors such as "expected struct variant Source::Fresh". Its fields are declared with
// required, so an absent one reports "missing field".
template <>
struct RecordForm<CacheHit> {
  static constexpr std::string_view name = "Source::CacheHit";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(required("id", &CacheHit::id));
};
template <>
struct RecordForm<Fresh> {
  static constexpr std::string_view name = "Source::Fresh";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(required("iterations", &Fresh::iterations));
};
template <>
struct RecordForm<Skipped> {
  static constexpr std::string_view name = "Source::Skipped";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple();
};
// With no tag member, Source is externally tagged. names lists the JSON names in the order of the
// std::variant's alternatives, and the "unknown variant" message lists them in that order.
template <>
struct VariantForm<Source> {
  static constexpr std::string_view name = "Source";
  static constexpr std::array<std::string_view, 3> names{"CacheHit", "Fresh", "Skipped"};
};

template <>
struct RecordForm<Pending> {
  static constexpr std::string_view name = "Progress::Pending";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple();
};
template <>
struct RecordForm<InProgress> {
  static constexpr std::string_view name = "Progress::InProgress";
  static constexpr bool variant = true;
  static constexpr auto fields =
      std::make_tuple(required("done", &InProgress::done), required("total", &InProgress::total));
};
template <>
struct RecordForm<Failed> {
  static constexpr std::string_view name = "Progress::Failed";
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(required("error", &Failed::error));
};
// The tag member makes Progress internally tagged: the variant name is stored under "kind" beside
// the fields, in one object.
template <>
struct VariantForm<Progress> {
  static constexpr std::string_view name = "Progress";
  static constexpr std::string_view tag = "kind";
  static constexpr std::array<std::string_view, 3> names{"Pending", "InProgress", "Failed"};
};

}  // namespace veltraxin::json

namespace veltraxin {
namespace {

using testing::buffered_outcome;
using testing::text_outcome;
using testing::value_outcome;

// A variant with fields is written as a single-key object wrapping its fields, and a fieldless one
// as a bare string. Going through to_value first gives the same text.
TEST(ExternallyTaggedVariants, WriteTheVariantNameAroundItsFields) {
  EXPECT_EQ(json::to_text(Source{Fresh{5}}), R"({"Fresh":{"iterations":5}})");
  EXPECT_EQ(json::to_text(Source{Skipped{}}), R"("Skipped")");
  EXPECT_EQ(json::to_text(json::to_value(Source{CacheHit{"x"}})), R"({"CacheHit":{"id":"x"}})");
  auto back = json::from_text<Source>(R"({"Fresh":{"iterations":5}})");
  // ASSERT guards the std::get below, which needs a successful read holding Fresh.
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(std::get<Fresh>(*back).iterations, 5u);
}

// Each input is read three ways: straight from text, from an already parsed Value, and through a
// buffered parse. "ok" means success; otherwise the expected message is given. Only the text path
// adds positions. The Value path takes only an object for a struct variant's fields, while the
// other two also accept a one-element array. Only the buffered path lets a unit variant take an
// empty object.
TEST(ExternallyTaggedVariants, EdgeCases) {
  const struct {
    std::string_view input, text, value, buffered;
  } cases[] = {
      {R"({"Fresh":{"iterations":5}})", "ok", "ok", "ok"},
      {R"({"Fresh":[5]})", "ok", "invalid type: sequence, expected struct variant", "ok"},
      {R"("Skipped")", "ok", "ok", "ok"},
      {R"({"Skipped":null})", "ok", "ok", "ok"},
      {R"({"Skipped":{}})", "invalid type: map, expected unit at line 1 column 11",
       "invalid type: map, expected unit", "ok"},
      {R"("Fresh")", "invalid type: unit variant, expected struct variant at line 1 column 7",
       "invalid type: unit variant, expected struct variant",
       "invalid type: unit variant, expected struct variant"},
      {R"({"Fresh":{}})", "missing field `iterations` at line 1 column 11",
       "missing field `iterations`", "missing field `iterations`"},
      {R"({"Fresh":[]})",
       "invalid length 0, expected struct variant Source::Fresh with 1 element at line 1 column 11",
       "invalid type: sequence, expected struct variant",
       "invalid length 0, expected struct variant Source::Fresh with 1 element"},
      {R"({"Fresh":[1,2]})", "trailing characters at line 1 column 13",
       "invalid type: sequence, expected struct variant",
       "invalid length 2, expected 1 element in sequence"},
      {R"({"Fresh":5})",
       "invalid type: integer `5`, expected struct variant Source::Fresh at line 1 column 10",
       "invalid type: integer `5`, expected struct variant",
       "invalid type: integer `5`, expected struct variant"},
      {R"({"Nope":{}})",
       "unknown variant `Nope`, expected one of `CacheHit`, `Fresh`, `Skipped` at line 1 column 7",
       "unknown variant `Nope`, expected one of `CacheHit`, `Fresh`, `Skipped`",
       "unknown variant `Nope`, expected one of `CacheHit`, `Fresh`, `Skipped`"},
      {R"({"Fresh":{"iterations":5},"Skipped":null})", "expected value at line 1 column 25",
       "invalid value: map, expected map with a single key",
       "invalid value: map, expected map with a single key"},
      {"7", "expected value at line 1 column 1",
       "invalid type: integer `7`, expected string or map",
       "invalid type: integer `7`, expected string or map"},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE tags every failure in this iteration with its input.
    SCOPED_TRACE(c.input);
    EXPECT_EQ(text_outcome<Source>(c.input), c.text);
    EXPECT_EQ(value_outcome<Source>(c.input), c.value);
    EXPECT_EQ(buffered_outcome<Source>(c.input), c.buffered);
  }
}

// Written directly, the tag comes first and the fields follow in declaration order. Through
// to_value the keys are sorted, so "kind" lands between "done" and "total". Reading finds the tag
// anywhere in the object.
TEST(InternallyTaggedVariants, WriteTheTagFirstThenTheFields) {
  EXPECT_EQ(json::to_text(Progress{InProgress{1, 2}}),
            R"({"kind":"InProgress","done":1,"total":2})");
  EXPECT_EQ(json::to_text(Progress{Pending{}}), R"({"kind":"Pending"})");
  EXPECT_EQ(json::to_text(json::to_value(Progress{InProgress{1, 2}})),
            R"({"done":1,"kind":"InProgress","total":2})");
  auto back = json::from_text<Progress>(R"({"total":2,"done":1,"kind":"InProgress"})");
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(std::get<InProgress>(*back).total, 2u);
}

// Unknown keys such as "extra" are ignored. The text path refuses a repeated "done" or "kind". The
// Value path reads the parsed Value, where the later value of a repeated key wins: a duplicated
// "done" succeeds, and a repeated "kind" leaves only "Failed", whose field is missing. A float is
// refused where u32 is expected, even when it is integral.
TEST(InternallyTaggedVariants, EdgeCases) {
  const struct {
    std::string_view input, text, value;
  } cases[] = {
      {R"({"kind":"Failed","error":"boom"})", "ok", "ok"},
      {R"({"kind":"Pending","extra":[1]})", "ok", "ok"},
      {R"({"done":1})", "missing field `kind` at line 1 column 10", "missing field `kind`"},
      {R"({"kind":"InProgress","done":1,"done":2,"total":3})", "duplicate field `done`", "ok"},
      {R"({"kind":"InProgress","kind":"Failed"})", "duplicate field `kind` at line 1 column 28",
       "missing field `error`"},
      {R"({"kind":"InProgress","total":2})", "missing field `done`", "missing field `done`"},
      {R"({"kind":"InProgress","total":2.0,"done":1})",
       "invalid type: floating point `2.0`, expected u32",
       "invalid type: floating point `2.0`, expected u32"},
      {R"({"kind":"Nope"})",
       "unknown variant `Nope`, expected one of `Pending`, `InProgress`, `Failed` at line 1 "
       "column 14",
       "unknown variant `Nope`, expected one of `Pending`, `InProgress`, `Failed`"},
      {R"({"kind":3})", "invalid type: integer `3`, expected variant identifier at line 1 column 9",
       "invalid type: integer `3`, expected variant identifier"},
      {"[]", "invalid type: sequence, expected internally tagged enum Progress at line 1 column 0",
       "invalid type: sequence, expected internally tagged enum Progress"},
      {R"({"kind":"Failed","error":"x")", "EOF while parsing an object at line 1 column 28",
       "parse: error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(text_outcome<Progress>(c.input), c.text);
    // The Value path needs the input to parse, so the truncated last case never checks its value
    // column.
    if (json::parse(c.input).ok()) {
      EXPECT_EQ(value_outcome<Progress>(c.input), c.value);
    }
  }
}

}  // namespace
}  // namespace veltraxin
