/*
 * Converts between the sorted and buffered tree flavours and parses whole documents into either
 * one. Both conversions recurse through arrays and objects and copy scalars as they are. parse and
 * parse_buffered share one template that runs a TextReader over the text.
 */
#include "json/value.h"

#include "json/text_reader.h"

namespace veltraxin::json {

namespace {

// Reading the value and then calling finish() refuses anything but whitespace after the value; the
// first failing step's error is what the caller gets.
template <class Tree>
Result<Tree> parse_document(std::string_view text) {
  TextReader reader(text);
  Tree tree;
  VX_CHECK(reader.parse_value(tree));
  VX_CHECK(reader.finish());
  return tree;
}

}  // namespace

Value to_sorted(const BufferedValue& v) {
  switch (v.type()) {
    case Type::Null:
      return Value();
    case Type::Bool:
      return Value(v.as_bool());
    case Type::U64:
      return Value(v.as_u64());
    case Type::I64:
      return Value(v.as_i64());
    case Type::F64:
      return Value(v.as_f64());
    case Type::String:
      return Value(v.as_string());
    case Type::Array: {
      Value::Array elements;
      elements.reserve(v.as_array().size());
      for (const auto& e : v.as_array()) elements.push_back(to_sorted(e));
      return Value(std::move(elements));
    }
    case Type::Object: {
      Value::Object members;
      members.reserve(v.as_object().size());
      // Members go in text order, and the Value(Object) constructor then sorts them, so of
      // repeated keys the later value survives.
      for (const auto& m : v.as_object()) members.push_back({m.key, to_sorted(m.value)});
      return Value(std::move(members));
    }
  }
  // Every Type case returns inside the switch; this line is reached only for a type outside the
  // enumeration.
  return Value();
}

BufferedValue to_buffered(const Value& v) {
  switch (v.type()) {
    case Type::Null:
      return BufferedValue();
    case Type::Bool:
      return BufferedValue(v.as_bool());
    case Type::U64:
      return BufferedValue(v.as_u64());
    case Type::I64:
      return BufferedValue(v.as_i64());
    case Type::F64:
      return BufferedValue(v.as_f64());
    case Type::String:
      return BufferedValue(v.as_string());
    case Type::Array: {
      BufferedValue::Array elements;
      elements.reserve(v.as_array().size());
      for (const auto& e : v.as_array()) elements.push_back(to_buffered(e));
      return BufferedValue(std::move(elements));
    }
    case Type::Object: {
      BufferedValue::Object members;
      members.reserve(v.as_object().size());
      // The source keys are already sorted and unique, so the buffered object keeps them in key
      // order with no repeats.
      for (const auto& m : v.as_object()) members.push_back({m.key, to_buffered(m.value)});
      return BufferedValue(std::move(members));
    }
  }
  return BufferedValue();
}

Result<Value> parse(std::string_view text) {
  return parse_document<Value>(text);
}
Result<BufferedValue> parse_buffered(std::string_view text) {
  return parse_document<BufferedValue>(text);
}

}  // namespace veltraxin::json
