// The record engine: one sample record through every form, with the edge cases of the
// common reading and writing rules.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "json/record.h"
#include "support/json_outcomes.h"

namespace veltraxin {

struct IcmInput {
  std::vector<double> stacks;
  std::vector<double> payouts;
};

// Street has four names, Pair two and Profile three; only Profile is given a fallback below.
enum class Street { Preflop, Flop, Turn, River };
enum class Pair { Left, Right };
enum class Profile { Tuned, Aggressive, Custom };

// Covers each field form: a required string, u32 and usize, an optional number, and defaulted
// list, string and enum fields.
struct Sample {
  std::string name;
  std::uint32_t count = 0;
  std::optional<double> weight;
  std::vector<std::string> tags;
  std::string mode;
  Street street = Street::Preflop;
  std::size_t size = 0;
};

// Nests a record, an ordered and an unordered map, and an optional enum whose key is left out when
// empty.
struct Nested {
  IcmInput icm;
  std::map<std::string, std::uint8_t> levels;
  std::unordered_map<std::string, double> ev;
  std::optional<Street> street;
};

// Its single enum field has a fallback, so any unknown name reads as Profile::Tuned.
struct Lenient {
  Profile profile = Profile::Tuned;
};

// Holds a raw json::Value, so the depth tests reach the tree's nesting limit through a record.
struct Holder {
  json::Value payload;
};

}  // namespace veltraxin

namespace veltraxin::json {

// The order of fields fixes both the key order to_text writes and the element order of the
// positional array form.
template <>
struct RecordForm<IcmInput> {
  static constexpr std::string_view name = "IcmInput";
  static constexpr auto fields = std::make_tuple(required("stacks", &IcmInput::stacks),
                                                 required("payouts", &IcmInput::payouts));
};

template <>
struct EnumForm<Street> {
  // These strings, listed in enumerator order, are what to_text writes and what the readers
  // accept.
  static constexpr std::array<std::string_view, 4> names{"Preflop", "Flop", "Turn", "River"};
};
template <>
struct EnumForm<Pair> {
  static constexpr std::array<std::string_view, 2> names{"Left", "Right"};
};
template <>
struct EnumForm<Profile> {
  static constexpr std::array<std::string_view, 3> names{"Tuned", "Aggressive", "Custom"};
  // A fallback makes the enum lenient: an unknown name reads as Tuned instead of failing, as
  // UnitEnums shows.
  static constexpr Profile fallback = Profile::Tuned;
};

template <>
struct RecordForm<Sample> {
  static constexpr std::string_view name = "Sample";
  // mode's default comes from a factory and street's from a value. size is read with the Usize
  // kind, so its errors name usize rather than u64.
  static constexpr auto fields = std::make_tuple(
      required("name", &Sample::name), required("count", &Sample::count),
      optional("weight", &Sample::weight), defaulted("tags", &Sample::tags),
      defaulted("mode", &Sample::mode, [] { return std::string("auto"); }),
      defaulted("street", &Sample::street, Street::Flop), required<Usize>("size", &Sample::size));
};

template <>
struct RecordForm<Nested> {
  static constexpr std::string_view name = "Nested";
  // omit_when_none leaves the street key out of the written object when it is empty, as the
  // expected text in NestedRecordsMapsAndOmittedKeys shows.
  static constexpr auto fields = std::make_tuple(
      required("icm", &Nested::icm), defaulted("levels", &Nested::levels),
      defaulted("ev", &Nested::ev), optional("street", &Nested::street).omit_when_none());
};

template <>
struct RecordForm<Lenient> {
  static constexpr std::string_view name = "Lenient";
  static constexpr auto fields = std::make_tuple(required("profile", &Lenient::profile));
};

template <>
struct RecordForm<Holder> {
  static constexpr std::string_view name = "Holder";
  static constexpr auto fields = std::make_tuple(required("payload", &Holder::payload));
};

}  // namespace veltraxin::json

namespace veltraxin {
namespace {

using testing::buffered_outcome;
using testing::text_outcome;
using testing::value_outcome;

// An input with its expected outcome from the text reader and from the Value reader, where "ok"
// means success. As the expected strings show, only the text reader adds a line and column, and a
// parse failure on the Value path carries a "parse: " prefix.
struct Case {
  std::string_view input;
  std::string_view from_text;
  std::string_view from_value;
};

// Runs each case's input through T's text and Value readers.
template <class T, std::size_t N>
void expect_outcomes(const Case (&cases)[N]) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(text_outcome<T>(c.input), c.from_text);
    EXPECT_EQ(value_outcome<T>(c.input), c.from_value);
  }
}

TEST(RecordEngine, IcmInputReadsTheSameFromObjectAndArray) {
  // The object form, the positional array form, and an object with reordered keys and an unknown
  // deeply nested key must all read the same values.
  for (std::string_view text : {R"({"stacks":[1,2],"payouts":[3]})", R"([[1, 2], [3]])",
                                R"({"payouts":[3],"extra":{"deep":[[[]]]},"stacks":[1,2]})"}) {
    SCOPED_TRACE(text);
    auto from_text = json::from_text<IcmInput>(text);
    ASSERT_TRUE(from_text.ok()) << from_text.error().message;
    EXPECT_EQ(from_text->stacks, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(from_text->payouts, (std::vector<double>{3.0}));
    auto from_value = json::from_value<IcmInput>(*json::parse(text));
    ASSERT_TRUE(from_value.ok()) << from_value.error().message;
    EXPECT_EQ(from_value->stacks, from_text->stacks);
    // The buffered tree is a third reading path, checked against the same result.
    auto from_buffered = json::from_buffered<IcmInput>(*json::parse_buffered(text));
    ASSERT_TRUE(from_buffered.ok()) << from_buffered.error().message;
    EXPECT_EQ(from_buffered->payouts, from_text->payouts);
  }
}

TEST(RecordEngine, IcmInputEdgeCases) {
  // The readers differ on extra elements and repeated keys. For a third element the text reader
  // reports trailing characters and the Value reader reports the length. The text reader rejects a
  // repeated key, while the Value reader accepts it. Keys match by exact case, so "Stacks" is
  // skipped as unknown and stacks is missing.
  const Case cases[] = {
      {"[[1, 2]]", "invalid length 1, expected struct IcmInput with 2 elements at line 1 column 8",
       "invalid length 1, expected struct IcmInput with 2 elements"},
      {"[[1], [2], [3]]", "trailing characters at line 1 column 12",
       "invalid length 3, expected fewer elements in array"},
      {R"({"payouts":[3]})", "missing field `stacks` at line 1 column 15",
       "missing field `stacks`"},
      {"{}", "missing field `stacks` at line 1 column 2", "missing field `stacks`"},
      {R"("abc")", R"(invalid type: string "abc", expected struct IcmInput at line 1 column 5)",
       R"(invalid type: string "abc", expected struct IcmInput)"},
      {R"({"stacks":[1],"stacks":[2],"payouts":[]})",
       "duplicate field `stacks` at line 1 column 22", "ok"},
      {R"({"Stacks":[1],"payouts":[]})", "missing field `stacks` at line 1 column 27",
       "missing field `stacks`"},
      {R"({"stacks":null,"payouts":[]})",
       "invalid type: null, expected a sequence at line 1 column 14",
       "invalid type: null, expected a sequence"},
      {R"({"stacks":[true],"payouts":[]})",
       "invalid type: boolean `true`, expected f64 at line 1 column 15",
       "invalid type: boolean `true`, expected f64"},
      {"5", "invalid type: integer `5`, expected struct IcmInput at line 1 column 1",
       "invalid type: integer `5`, expected struct IcmInput"},
      {"", "EOF while parsing a value at line 1 column 0",
       "parse: EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1",
       "parse: EOF while parsing a value at line 2 column 1"},
      {"[[1],[2]] \n\t", "ok", "ok"},
      {"[[1],[2]] x", "trailing characters at line 1 column 11",
       "parse: trailing characters at line 1 column 11"},
      {"[[1],[2]] [[1],[2]]", "trailing characters at line 1 column 11",
       "parse: trailing characters at line 1 column 11"},
  };
  // A column is that of the last character read: for {"payouts":[3]} the missing key is found at
  // the closing brace, column 15, and empty input reports column 0.
  expect_outcomes<IcmInput>(cases);
}

TEST(RecordEngine, ValueKindsAndRanges) {
  // 3.0 is a whole number but still a float, so it is a type error for u32. 4294967296 is one past
  // the u32 range and -1 is below it, both value errors.
  const Case cases[] = {
      {R"({"name":"a","count":3.0,"size":1})",
       "invalid type: floating point `3.0`, expected u32 at line 1 column 23",
       "invalid type: floating point `3.0`, expected u32"},
      {R"({"name":"a","count":4294967296,"size":1})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 30",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"name":"a","count":-1,"size":1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 22",
       "invalid value: integer `-1`, expected u32"},
      {R"({"name":"a","count":1,"size":-3})",
       "invalid value: integer `-3`, expected usize at line 1 column 31",
       "invalid value: integer `-3`, expected usize"},
      {R"({"name":"a","count":1,"size":2.0})",
       "invalid type: floating point `2.0`, expected usize at line 1 column 32",
       "invalid type: floating point `2.0`, expected usize"},
      {R"({"name":5,"count":1,"size":1})",
       "invalid type: integer `5`, expected a string at line 1 column 9",
       "invalid type: integer `5`, expected a string"},
      {R"({"name":"a","count":1,"size":1,"weight":null})", "ok", "ok"},
      {R"({"name":"a","count":1,"size":1,"mode":null})",
       "invalid type: null, expected a string at line 1 column 42",
       "invalid type: null, expected a string"},
      {R"({"name":"a","count":1,"size":1,"weight":"x"})",
       R"(invalid type: string "x", expected f64 at line 1 column 43)",
       R"(invalid type: string "x", expected f64)"},
      {R"({"name":"a","count":1,"size":1,"tags":{}})",
       "invalid type: map, expected a sequence at line 1 column 38",
       "invalid type: map, expected a sequence"},
      {R"({"name":"a","count":1,"size":1,"street":"Fold"})",
       "unknown variant `Fold`, expected one of `Preflop`, `Flop`, `Turn`, `River` at line 1 "
       "column 46",
       "unknown variant `Fold`, expected one of `Preflop`, `Flop`, `Turn`, `River`"},
      {R"(["a",1,null])",
       "invalid length 6, expected struct Sample with 7 elements at line 1 column 12",
       "invalid length 6, expected struct Sample with 7 elements"},
      {R"(["a",1])", "invalid length 2, expected struct Sample with 7 elements at line 1 column 7",
       "invalid length 2, expected struct Sample with 7 elements"},
      {R"(["a",1,null,[],"m",])", "trailing comma at line 1 column 20",
       "parse: trailing comma at line 1 column 20"},
      {R"(["a",1,null,["t"],"m","River",4])", "ok", "ok"},
      {R"(["a",1,null,["t"],"m","River",4,5])", "trailing characters at line 1 column 33",
       "invalid length 8, expected fewer elements in array"},
  };
  // Optional weight takes null as none, while defaulted mode rejects null. A positional eighth
  // element is trailing text to the text reader but a length error to the Value reader.
  expect_outcomes<Sample>(cases);
}

TEST(RecordEngine, PositionalFormCountsDefaultedKeysPassedOver) {
  // name, count, weight are given; tags, mode and street default; size (index 6) is
  // the first key without a default.
  EXPECT_EQ(value_outcome<Sample>(R"(["a",1,null])"),
            "invalid length 6, expected struct Sample with 7 elements");
  // The reported length stays 6 whether four or six elements are given, so it names where the
  // first required key is missing, not how many elements arrived.
  EXPECT_EQ(value_outcome<Sample>(R"(["a",1,null,[]])"),
            "invalid length 6, expected struct Sample with 7 elements");
  EXPECT_EQ(value_outcome<Sample>(R"(["a",1,null,[],"m","Turn"])"),
            "invalid length 6, expected struct Sample with 7 elements");
  // Optional keys need their element too.
  EXPECT_EQ(value_outcome<Sample>(R"(["a",1])"),
            "invalid length 2, expected struct Sample with 7 elements");
}

// Only the three required keys are given, out of order. Every other field takes its declared
// default: none, empty, the factory's "auto" and Street::Flop.
TEST(RecordEngine, DefaultsAndOptionals) {
  auto r = json::from_text<Sample>(R"({"size":7,"count":2,"name":"n"})");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->name, "n");
  EXPECT_EQ(r->count, 2u);
  EXPECT_FALSE(r->weight.has_value());
  EXPECT_TRUE(r->tags.empty());
  EXPECT_EQ(r->mode, "auto");
  EXPECT_EQ(r->street, Street::Flop);
  EXPECT_EQ(r->size, 7u);
}

TEST(RecordEngine, WritesDeclarationOrderAndBuildsSortedValues) {
  Sample s{"x", 3, std::nullopt, {"a", "b"}, "m", Street::Turn, 5};
  // to_text follows declaration order and writes an empty optional as null.
  EXPECT_EQ(
      json::to_text(s),
      R"({"name":"x","count":3,"weight":null,"tags":["a","b"],"mode":"m","street":"Turn","size":5})");
  // to_value builds a tree whose objects print their keys sorted, so the same record comes out
  // alphabetically.
  EXPECT_EQ(
      json::to_text(json::to_value(s)),
      R"({"count":3,"mode":"m","name":"x","size":5,"street":"Turn","tags":["a","b"],"weight":null})");
  s.weight = 5;
  // A double set to a whole number is written with a decimal point, as 5.0.
  EXPECT_NE(json::to_text(json::to_value(s)).find("\"weight\":5.0"), std::string::npos);
  auto back = json::from_text<Sample>(json::to_text(s));
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(back->weight, 5.0);
  EXPECT_EQ(back->street, Street::Turn);
}

TEST(RecordEngine, NestedRecordsMapsAndOmittedKeys) {
  Nested n;
  n.icm.stacks = {1.5};
  // levels is a std::map, so keys come out in byte order: "Ante" before "_x" before the lowercase
  // keys.
  n.levels = {{"small_blind", 1}, {"big_blind", 2}, {"Ante", 0}, {"_x", 3}};
  // The expected texts require the unordered ev to come out as a, b, c, with -1 written as -1.0
  // and 1e16 as 1e+16.
  n.ev = {{"b", 0.5}, {"a", -1}, {"c", 1e16}};
  EXPECT_EQ(
      json::to_text(n),
      R"({"icm":{"stacks":[1.5],"payouts":[]},"levels":{"Ante":0,"_x":3,"big_blind":2,"small_blind":1},"ev":{"a":-1.0,"b":0.5,"c":1e+16}})");
  EXPECT_EQ(
      json::to_text(json::to_value(n)),
      R"({"ev":{"a":-1.0,"b":0.5,"c":1e+16},"icm":{"payouts":[],"stacks":[1.5]},"levels":{"Ante":0,"_x":3,"big_blind":2,"small_blind":1}})");
  n.street = Street::River;
  auto back = json::from_text<Nested>(json::to_text(n));
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(back->street, Street::River);
  EXPECT_EQ(back->levels, n.levels);
  EXPECT_EQ(back->ev, n.ev);
  // A repeated map key keeps the later value, in text and in a tree.
  auto dup = json::from_text<Nested>(R"({"icm":[[],[]],"levels":{"a":1,"a":2}})");
  ASSERT_TRUE(dup.ok()) << dup.error().message;
  EXPECT_EQ(dup->levels.at("a"), 2);
  // 256 is one past the u8 range; column 32 is the number's last digit.
  EXPECT_EQ(text_outcome<Nested>(R"({"icm":[[],[]],"levels":{"a":256}})"),
            "invalid value: integer `256`, expected u8 at line 1 column 32");
}

TEST(RecordEngine, UnitEnums) {
  // An enum may also be written as a one-key map from its name to null. The Value reader's
  // messages separate an empty map, a two-key map, a non-null value and a value that is neither
  // string nor map.
  const Case cases[] = {
      {R"({"profile":"Custom","street":{"Flop":null}})", "ok", "ok"},
      {R"({"street":{"Flop":null}})", "ok", "ok"},
      {R"({"street":{"Flop":1}})", "invalid type: integer `1`, expected unit at line 1 column 20",
       "invalid type: integer `1`, expected unit"},
      {R"({"street":{}})", "expected value at line 1 column 12",
       "invalid value: map, expected map with a single key"},
      {R"({"street":{"Flop":null,"Turn":null}})", "expected value at line 1 column 22",
       "invalid value: map, expected map with a single key"},
      {R"({"street":5})", "expected value at line 1 column 11",
       "invalid type: integer `5`, expected string or map"},
      {R"({"street":{"Fold":null}})",
       "unknown variant `Fold`, expected one of `Preflop`, `Flop`, `Turn`, `River` at line 1 "
       "column 17",
       "unknown variant `Fold`, expected one of `Preflop`, `Flop`, `Turn`, `River`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::string text(c.input);
    // Inserting the required icm member right after the opening brace lets each case read as a
    // whole Nested.
    text.insert(1, R"("icm":[[],[]],)");
    // Positions above are for the text without the inserted icm member.
    auto outcome = value_outcome<Nested>(text);
    EXPECT_EQ(outcome, c.from_value);
  }
  // The text reader's outcomes are checked with icm placed last, so the street member comes first
  // in the text.
  EXPECT_EQ(text_outcome<Nested>(R"({"street":{"Flop":1},"icm":[[],[]]})"),
            "invalid type: integer `1`, expected unit at line 1 column 19");
  EXPECT_EQ(text_outcome<Nested>(R"({"street":{},"icm":[[],[]]})"),
            "expected value at line 1 column 12");
  EXPECT_EQ(text_outcome<Nested>(R"({"street":{"Flop":null,"Turn":null},"icm":[[],[]]})"),
            "expected value at line 1 column 22");
  EXPECT_EQ(text_outcome<Nested>(R"({"street":5,"icm":[[],[]]})"),
            "expected value at line 1 column 11");
  EXPECT_EQ(text_outcome<Nested>(R"({"street":{"Flop":null},"icm":[[],[]]})"), "ok");
  // Two names and one name.
  EXPECT_EQ((json::from_value<Pair>(json::Value("Up")).error().message),
            "unknown variant `Up`, expected `Left` or `Right`");
  // A lenient enumeration reads an unknown name as its fallback.
  auto lenient = json::from_text<Lenient>(R"({"profile":"Whatever"})");
  ASSERT_TRUE(lenient.ok());
  EXPECT_EQ(lenient->profile, Profile::Tuned);
  // The buffered tree also accepts an empty object as the unit.
  EXPECT_EQ(buffered_outcome<Street>(R"({"Flop":{}})"), "ok");
  // The Value reader takes only null as the unit, so the same input fails there.
  EXPECT_EQ(value_outcome<Street>(R"({"Flop":{}})"), "invalid type: map, expected unit");
}

TEST(RecordEngine, BufferedTreeDifferences) {
  // Like the text reader and unlike the Value reader, the buffered tree rejects a repeated key.
  EXPECT_EQ(buffered_outcome<IcmInput>(R"({"stacks":[1],"stacks":[2],"payouts":[]})"),
            "duplicate field `stacks`");
  EXPECT_EQ(buffered_outcome<IcmInput>("[[1],[2],[3]]"),
            "invalid length 3, expected 2 elements in sequence");
  EXPECT_EQ(buffered_outcome<IcmInput>("[[1]]"),
            "invalid length 1, expected struct IcmInput with 2 elements");
  // Lenient has one field, so the message uses the singular "element".
  EXPECT_EQ(buffered_outcome<Lenient>(R"(["Tuned","Custom"])"),
            "invalid length 2, expected 1 element in sequence");
  EXPECT_EQ(buffered_outcome<Street>(R"({"Flop":1})"), "invalid type: integer `1`, expected unit");
  EXPECT_EQ(buffered_outcome<Street>(R"({"Flop":null,"Turn":null})"),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(buffered_outcome<Street>("5"), "invalid type: integer `5`, expected string or map");
}

// Returns depth '[' followed by depth ']'; for example, 2 gives [[]].
std::string nested_arrays(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(RecordEngine, NestingLimitAndDeepSkippedValues) {
  // The record's own brace counts: 126 arrays inside it make 127 levels.
  EXPECT_EQ(text_outcome<Holder>(R"({"payload":)" + nested_arrays(126) + "}"), "ok");
  // 127 inner arrays plus the record brace make 128 levels. Column 138 is the last of the 127
  // brackets after the 11-character {"payload": prefix.
  EXPECT_EQ(text_outcome<Holder>(R"({"payload":)" + nested_arrays(127) + "}"),
            "recursion limit exceeded at line 1 column 138");
  // A bare tree parse allows 127 levels and fails at the 128th bracket.
  EXPECT_TRUE(json::parse(nested_arrays(127)).ok());
  EXPECT_EQ(json::parse(nested_arrays(128)).error().message,
            "recursion limit exceeded at line 1 column 128");
  // An unknown key's value may nest to any depth; it is skipped without recursion.
  std::string deep = R"({"unknown":)" + nested_arrays(100000) + R"(,"stacks":[],"payouts":[]})";
  EXPECT_EQ(text_outcome<IcmInput>(deep), "ok");
  std::string deep_objects = R"({"unknown":)";
  for (int i = 0; i < 100000; ++i) deep_objects += R"({"a":)";
  deep_objects += "1";
  deep_objects += std::string(100000, '}');
  deep_objects += R"(,"stacks":[],"payouts":[]})";
  EXPECT_EQ(text_outcome<IcmInput>(deep_objects), "ok");
  // A parse into a tree applies the limit instead of recursing without bound.
  EXPECT_EQ(json::parse(nested_arrays(100000)).error().message,
            "recursion limit exceeded at line 1 column 128");
}

TEST(RecordEngine, ArgumentWrapperTexts) {
  // The command name and argument name are quoted with backticks here and left bare in the
  // missing-key message.
  EXPECT_EQ(json::invalid_args("start_solve", "config", "missing field `tree`"),
            "invalid args `config` for command `start_solve`: missing field `tree`");
  EXPECT_EQ(json::missing_required_key("start_solve", "config"),
            "command start_solve missing required key config");
}

}  // namespace
}  // namespace veltraxin

namespace veltraxin {

// A record that checks its values after a read.
struct Blinds {
  double small_blind = 0;
  double big_blind = 0;
};

// A list that holds lists of itself: each level is one array.
struct Nest {
  std::vector<Nest> inner;
};

}  // namespace veltraxin

namespace veltraxin::json {

template <>
struct RecordForm<Blinds> {
  static constexpr std::string_view name = "Blinds";
  static constexpr auto fields = std::make_tuple(required("small_blind", &Blinds::small_blind),
                                                 required("big_blind", &Blinds::big_blind));
  // Runs after all fields are read. In text, its error takes the position of the record's closing
  // brace, column 31 in the test below.
  static Status check(const Blinds& b) {
    if (b.big_blind < b.small_blind) return Error{"big blind below small blind"};
    return {};
  }
};

// Gives Nest a hand-written reader and writer that delegate to ListOf, so each level is a bare
// array with no object around it.
template <>
struct Kind<Nest> {
  using value_type = Nest;
  using Inner = ListOf<Kind<Nest>>;
  // Both readers recurse through ListOf once per level, so a depth limit counts one bracket per
  // Nest.
  static Status read(const Value& v, Nest& out) { return Inner::read(v, out.inner); }
  static Status read(TextReader& r, Nest& out) { return Inner::read(r, out.inner); }
  static void write(std::string& out, const Nest& n) { Inner::write(out, n.inner); }
  static Value to_value(const Nest& n) { return Inner::to_value(n.inner); }
};

}  // namespace veltraxin::json

namespace veltraxin {
namespace {

TEST(RecordEngine, RecordChecksRunAfterTheRead) {
  EXPECT_EQ(text_outcome<Blinds>(R"({"small_blind":2,"big_blind":1})"),
            "big blind below small blind at line 1 column 31");
  EXPECT_EQ(value_outcome<Blinds>(R"([2,1])"), "big blind below small blind");
  EXPECT_EQ(text_outcome<Blinds>(R"({"small_blind":1,"big_blind":2})"), "ok");
}

TEST(RecordEngine, NumbersRoundTripWithTheirKind) {
  // An integer read into a number field is written back as a float.
  auto b = json::from_text<Blinds>(R"({"small_blind":5,"big_blind":1e16})");
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(json::to_text(*b), R"({"small_blind":5.0,"big_blind":1e+16})");
  // A non-finite number is written as null, and null is no number when read back.
  Blinds nan{std::nan(""), 1};
  EXPECT_EQ(json::to_text(nan), R"({"small_blind":null,"big_blind":1.0})");
  EXPECT_EQ(json::to_text(json::to_value(nan)), R"({"big_blind":1.0,"small_blind":null})");
  // Column 19 is the final 'l' of null, which starts at column 16 after the 15-character
  // {"small_blind": prefix.
  EXPECT_EQ(text_outcome<Blinds>(json::to_text(nan)),
            "invalid type: null, expected f64 at line 1 column 19");
  // An optional number reads the same null as none.
  auto weight = json::from_text<std::optional<double>>("null");
  ASSERT_TRUE(weight.ok());
  EXPECT_FALSE(weight->has_value());
}

TEST(RecordEngine, IntegerKindsHoldTheirWidth) {
  // Each number is read into four widths. 18446744073709551616 is one past the u64 range, so it is
  // read as a float and every width rejects its type rather than its value.
  const struct {
    std::string_view text;
    std::string_view u8, i32, i64, u64;
  } cases[] = {
      {"255", "ok", "ok", "ok", "ok"},
      {"256", "invalid value: integer `256`, expected u8", "ok", "ok", "ok"},
      {"-1", "invalid value: integer `-1`, expected u8", "ok", "ok",
       "invalid value: integer `-1`, expected u64"},
      {"2147483648", "invalid value: integer `2147483648`, expected u8",
       "invalid value: integer `2147483648`, expected i32", "ok", "ok"},
      {"-2147483649", "invalid value: integer `-2147483649`, expected u8",
       "invalid value: integer `-2147483649`, expected i32", "ok",
       "invalid value: integer `-2147483649`, expected u64"},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected u8",
       "invalid value: integer `9223372036854775808`, expected i32",
       "invalid value: integer `9223372036854775808`, expected i64", "ok"},
      {"18446744073709551616", "invalid type: floating point `1.8446744073709552e+19`, expected u8",
       "invalid type: floating point `1.8446744073709552e+19`, expected i32",
       "invalid type: floating point `1.8446744073709552e+19`, expected i64",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {"2.0", "invalid type: floating point `2.0`, expected u8",
       "invalid type: floating point `2.0`, expected i32",
       "invalid type: floating point `2.0`, expected i64",
       "invalid type: floating point `2.0`, expected u64"},
      {"\"7\"", R"(invalid type: string "7", expected u8)",
       R"(invalid type: string "7", expected i32)", R"(invalid type: string "7", expected i64)",
       R"(invalid type: string "7", expected u64)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(value_outcome<std::uint8_t>(c.text), c.u8);
    EXPECT_EQ(value_outcome<std::int32_t>(c.text), c.i32);
    EXPECT_EQ(value_outcome<std::int64_t>(c.text), c.i64);
    EXPECT_EQ(value_outcome<std::uint64_t>(c.text), c.u64);
  }
  // The machine-word kind has a name of its own.
  EXPECT_EQ((buffered_outcome<std::uint64_t>("3.0")),
            "invalid type: floating point `3.0`, expected u64");
  // The kind is given as a second template argument. Usize reads into size_t but names itself
  // usize in its errors.
  auto size = json::from_buffered<std::size_t, json::Usize>(*json::parse_buffered("3.0"));
  EXPECT_EQ(size.error().message, "invalid type: floating point `3.0`, expected usize");
  size = json::from_buffered<std::size_t, json::Usize>(*json::parse_buffered("-3"));
  EXPECT_EQ(size.error().message, "invalid value: integer `-3`, expected usize");
}

TEST(RecordEngine, ListsNestTo127LevelsThrough127Brackets) {
  auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
  };
  // 127 nested lists read and write back to the same text.
  auto read = json::from_text<Nest>(nested(127));
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(json::to_text(*read), nested(127));
  // The 128th bracket exceeds the limit, at its own column.
  EXPECT_EQ(json::from_text<Nest>(nested(128)).error().message,
            "recursion limit exceeded at line 1 column 128");
}

TEST(RecordEngine, ListReservationsAreCapped) {
  // A small count is kept as it is.
  EXPECT_EQ(json::cautious_reserve<double>(10), 10u);
  // A huge count is cut. Both caps come to 1,048,576 bytes (131072 × 8 and 262144 × 4), so the cap
  // is a byte size, not an element count.
  EXPECT_EQ(json::cautious_reserve<double>(std::size_t{1} << 40), 131072u);
  EXPECT_EQ(json::cautious_reserve<std::uint32_t>(std::size_t{1} << 40), 262144u);
}

TEST(RecordEngine, BytesMustBeUtf8InsideStrings) {
  // A valid two-byte UTF-8 letter passes through unchanged.
  EXPECT_EQ(json::from_bytes<std::string>("\"caf\xc3\xa9\"").value(), "caf\xc3\xa9");
  // A lone 0xE9 byte is not valid UTF-8; the error is reported at column 6, the closing quote
  // after it.
  EXPECT_EQ(json::from_bytes<std::string>("\"caf\xe9\"").error().message,
            "invalid unicode code point at line 1 column 6");
  // Object keys are checked too: the 0xFF byte is rejected, reported at column 4, the key's
  // closing quote.
  EXPECT_EQ(text_outcome<IcmInput>("{\"\xff\":1}"),
            "invalid unicode code point at line 1 column 4");
}

}  // namespace
}  // namespace veltraxin
