/*
 * Turns a `json::Value` into the exact canonical text that explanation fingerprints are hashed
 * from. `append_value` recurses over the tree and hands strings to `append_string` and floats to
 * `append_number`. It writes objects with their keys sorted and arrays in their stored order. The
 * two public functions only wrap these into a fresh string.
 */
#include "explainer/canonical_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace veltraxin::explainer {

namespace {

void append_string(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// The sign is written from `signbit`, so -0.0 becomes "-0.0".
void append_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (std::signbit(value)) out += '-';
  double magnitude = std::fabs(value);
  if (magnitude == 0) {
    out += "0.0";
    return;
  }
  // The scientific form of to_chars holds the shortest round-trip digits:
  // d[.ddd]e±XX. Split it into the digit string and the decimal exponent of the
  // first digit, then lay the number out ourselves.
  char scientific[64];
  auto written = std::to_chars(scientific, scientific + sizeof scientific, magnitude,
                               std::chars_format::scientific);
  std::string_view text(scientific, static_cast<std::size_t>(written.ptr - scientific));
  std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (c != '.') digits += c;
  // `atoi` reads "+02" as 2 and "-06" as -6, which drops the "+" and the leading zeros.
  int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());

  // Example: 1e16 has exponent 16 and digits "1", so it is written "1e16". 1.5e-6 is written
  // "1.5e-6".
  if (exponent < -5 || exponent >= 16) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(exponent);
    return;
  }
  // Example: 0.001234 is "1.234e-03" from `to_chars`, giving exponent -3. That yields "0." plus
  // two zeros plus "1234", i.e. "0.001234".
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return;
  }
  auto whole = static_cast<std::size_t>(exponent) + 1;
  // Example: 100 is digits "1" with exponent 2, so whole is 3. The digits are padded to "100" and
  // ".0" is added.
  if (digits.size() <= whole) {
    out += digits;
    out.append(whole - digits.size(), '0');
    out += ".0";
    return;
  }
  // Example: 123.45 is digits "12345" with exponent 2, so the first 3 digits go before the point:
  // "123.45".
  out.append(digits, 0, whole);
  out += '.';
  out.append(digits, whole);
}

void append_value(std::string& out, const json::Value& value) {
  switch (value.type()) {
    case json::Type::Null:
      out += "null";
      return;
    case json::Type::Bool:
      out += value.as_bool() ? "true" : "false";
      return;
    // Integers are written in plain decimal, with no ".0", unlike integral floats.
    case json::Type::U64:
      out += std::to_string(value.as_u64());
      return;
    case json::Type::I64:
      out += std::to_string(value.as_i64());
      return;
    case json::Type::F64:
      append_number(out, value.as_f64());
      return;
    case json::Type::String:
      append_string(out, value.as_string());
      return;
    case json::Type::Array: {
      out += '[';
      bool first = true;
      for (const json::Value& element : value.as_array()) {
        if (!first) out += ',';
        first = false;
        append_value(out, element);
      }
      out += ']';
      return;
    }
    case json::Type::Object: {
      // A sorted tree keeps its keys in order already; sorting again here keeps
      // the fingerprint independent of how the tree was built.
      std::vector<const json::Value::Member*> members;
      for (const auto& member : value.as_object()) members.push_back(&member);
      // The stable sort keeps duplicate keys in their stored order, so even such objects give one
      // fixed text.
      std::stable_sort(members.begin(), members.end(),
                       [](const auto* a, const auto* b) { return a->key < b->key; });
      out += '{';
      bool first = true;
      for (const auto* member : members) {
        if (!first) out += ',';
        first = false;
        append_string(out, member->key);
        out += ':';
        append_value(out, member->value);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

std::string write_canonical_json(const json::Value& value) {
  std::string out;
  append_value(out, value);
  return out;
}

std::string canonical_number(double value) {
  std::string out;
  append_number(out, value);
  return out;
}

}  // namespace veltraxin::explainer
