// The compact writer and the parser: every number form, every escape, every syntax
// message with its position.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/messages.h"
#include "json/text_reader.h"
#include "json/writer.h"

namespace veltraxin::json {
namespace {

// Each finite double is written with the shortest digits for its value (the test's own claim).
// Plain notation covers magnitudes from 1e-5 up to 1e15 and exponent notation is used outside that
// range, so 1e-6 gives "1e-6" and 1e16 gives "1e+16". Integral values in plain form keep a ".0",
// which makes them read back as floats. NaN and both infinities have no JSON form and become null.
TEST(JsonWriter, FloatsUseShortestDigitsInPlainOrExponentNotation) {
  const struct {
    double value;
    std::string_view text;
  } cases[] = {
      {3, "3.0"},
      {0.1, "0.1"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {250.0, "250.0"},
      {0.5, "0.5"},
      {2.5e20, "2.5e+20"},
      {1.5e-7, "1.5e-7"},
      {123456.789, "123456.789"},
      {-1.25, "-1.25"},
      {9999999999999998.0, "9999999999999998.0"},
      {0.000012345, "0.000012345"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh empty string, so the comparison sees only this value's text.
    std::string out;
    write_f64(out, c.value);
    // Streaming c.value names the failing case in the assertion message.
    EXPECT_EQ(out, c.text) << c.value;
  }
}

TEST(JsonWriter, StringsEscapeOnlyQuotesBackslashesAndControlBytes) {
  const struct {
    std::string_view value;
    std::string_view text;
  } cases[] = {
      {"", R"("")"},
      {"q\"b\\t\tc\x01\u00e9", "\"q\\\"b\\\\t\\tc\\u0001\u00e9\""},
      {"\b\f\n\r\x1f/\x7f", "\"\\b\\f\\n\\r\\u001f/\x7f\""},
  };
  for (const auto& c : cases) {
    std::string out;
    write_string(out, c.value);
    EXPECT_EQ(out, c.text);
  }
}

// Keys come out sorted by byte value, not in insertion order: 'Z' (0x5A) precedes '_' (0x5F),
// which precedes the lowercase letters. Integers print without a fraction, 5.0 keeps its ".0",
// nullptr becomes null, and no whitespace is written.
TEST(JsonWriter, TreesAreCompactWithSortedKeys) {
  Value v;
  v.set("small_blind", 1);
  v.set("big_blind", 2);
  v.set("Z", Value::array());
  v.set("_", -5);
  v.set("f", 5.0);
  v.set("n", nullptr);
  EXPECT_EQ(to_text(v), R"({"Z":[],"_":-5,"big_blind":2,"f":5.0,"n":null,"small_blind":1})");
}

// Non-negative integers that fit in 64 bits parse as U64, and negative ones down to INT64_MIN
// parse as I64. Anything past either bound, anything with a fraction or exponent, and "-0" fall
// back to F64. 1E-400 is accepted as F64, while the syntax test rejects 1e400 as out of range.
TEST(JsonParser, NumbersKeepTheirKind) {
  const struct {
    std::string_view text;
    Type type;
  } cases[] = {
      {"0", Type::U64},
      {"18446744073709551615", Type::U64},
      {"18446744073709551616", Type::F64},
      {"-1", Type::I64},
      {"-9223372036854775808", Type::I64},
      {"-9223372036854775809", Type::F64},
      {"-0", Type::F64},
      {"3.0", Type::F64},
      {"1e3", Type::F64},
      {"1E-400", Type::F64},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    // ASSERT stops at the first case that fails to parse, since v-> below would have no value to
    // read.
    ASSERT_TRUE(v.ok()) << c.text << ": " << v.error().message;
    EXPECT_EQ(v->type(), c.type) << c.text;
  }
  // "-0" is read as F64 so its sign survives; as an integer it would be plain zero.
  EXPECT_TRUE(std::signbit(parse("-0")->as_f64()));
  // The I64 bound is inclusive: the most negative value parses exactly.
  EXPECT_EQ(parse("-9223372036854775808")->as_i64(), std::numeric_limits<std::int64_t>::min());
}

// parse keeps one entry per key, with the later value winning, and to_text then sorts the keys.
// parse_buffered keeps every pair in input order, so its object has three entries and starts with
// the first "b".
TEST(JsonParser, RepeatedKeysKeepTheLaterValue) {
  auto v = parse(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(to_text(*v), R"({"a":2,"b":3})");
  auto buffered = parse_buffered(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(buffered.ok());
  // ASSERT_EQ on the size guards the [0] index on the next line.
  ASSERT_EQ(buffered->as_object().size(), 3u);
  EXPECT_EQ(buffered->as_object()[0].key, "b");
}

TEST(JsonParser, StringsResolveEscapes) {
  auto v = parse(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")");
  ASSERT_TRUE(v.ok()) << v.error().message;
  EXPECT_EQ(v->as_string(), "a\"\\/\b\f\n\r\t\u00e9\U0001F600");
}

TEST(JsonParser, SyntaxErrorsCarryTheirPositions) {
  const struct {
    std::string_view text;
    std::string_view message;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {R"({1:2})", "key must be a string at line 1 column 2"},
      {R"({"a":})", "expected value at line 1 column 6"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {"\"a\x01\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12x4")", "invalid escape at line 1 column 6"},
      {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\ud800x")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xc3\"", "invalid unicode code point at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "invalid number at line 1 column 1"},
      {"1.", "invalid number at line 1 column 2"},
      {"1.e3", "invalid number at line 1 column 3"},
      {"1e", "invalid number at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"[1]\n\n  ]", "trailing characters at line 3 column 3"},
      {"{\n\"a\":\n}", "expected value at line 3 column 1"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    // Every case must fail, and its message must include the line and column suffix.
    ASSERT_FALSE(v.ok()) << c.text;
    EXPECT_EQ(v.error().message, c.message) << c.text;
  }
}

TEST(JsonMessages, FoundValuesAreDescribedAsTheMessagesNameThem) {
  EXPECT_EQ(describe(Value()), "null");
  EXPECT_EQ(describe(Value(true)), "boolean `true`");
  EXPECT_EQ(describe(Value(-3)), "integer `-3`");
  EXPECT_EQ(describe(Value(2.0)), "floating point `2.0`");
  EXPECT_EQ(describe(Value("a\"b\\c\nd\te\x01")), R"(string "a\"b\\c\nd\te\u{1}")");
  EXPECT_EQ(describe(Value::array()), "sequence");
  EXPECT_EQ(describe(Value::object()), "map");
}

}  // namespace
}  // namespace veltraxin::json
