#include "json/writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace veltraxin::json {

namespace {

// The escape of each byte below 0x20 and of '"' and '\\'; 0 where none is needed.
constexpr char kShortEscape[0x20] = {
    0, 0, 0, 0, 0, 0, 0, 0, 'b', 't', 'n', 0, 'f', 'r', 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0,   0,   0,   0, 0,   0,   0, 0,
};

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

template <bool kSorted>
void write_tree(std::string& out, const BasicValue<kSorted>& v) {
  switch (v.type()) {
    case Type::Null: out += "null"; return;
    case Type::Bool: out += v.as_bool() ? "true" : "false"; return;
    case Type::U64: write_u64(out, v.as_u64()); return;
    case Type::I64: write_i64(out, v.as_i64()); return;
    case Type::F64: write_f64(out, v.as_f64()); return;
    case Type::String: write_string(out, v.as_string()); return;
    case Type::Array: {
      out += '[';
      bool first = true;
      for (const auto& e : v.as_array()) {
        if (!first) out += ',';
        first = false;
        write_tree(out, e);
      }
      out += ']';
      return;
    }
    case Type::Object: {
      out += '{';
      bool first = true;
      for (const auto& m : v.as_object()) {
        if (!first) out += ',';
        first = false;
        write_string(out, m.key);
        out += ':';
        write_tree(out, m.value);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

void write_string(std::string& out, std::string_view s) {
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (!needs_escape(c)) continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    out += '\\';
    if (c == '"' || c == '\\') {
      out += static_cast<char>(c);
    } else if (kShortEscape[c] != 0) {
      out += kShortEscape[c];
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void write_u64(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void write_i64(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void write_f64(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  out += format_float(v);
}

std::string format_float(double v) {
  std::string out;
  if (std::signbit(v)) out += '-';
  if (v == 0) {
    out += "0.0";
    return out;
  }
  // Scientific form gives the shortest round-trip digits as d[.ddd]e±xx.
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits += c;
  int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());

  if (exponent >= -5 && exponent <= 15) {
    if (exponent >= 0) {
      auto int_len = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
      } else {
        out.append(digits, 0, int_len);
        out += '.';
        out.append(digits, int_len);
      }
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
    return out;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += 'e';
  out += exponent < 0 ? '-' : '+';
  out += std::to_string(std::abs(exponent));
  return out;
}

void write_value(std::string& out, const Value& v) { write_tree(out, v); }
void write_value(std::string& out, const BufferedValue& v) { write_tree(out, v); }

std::string to_text(const Value& v) {
  std::string out;
  out.reserve(128);
  write_tree(out, v);
  return out;
}

}  // namespace veltraxin::json
