/*
 * Implements the compact writers. write_tree walks either tree flavour recursively and hands
 * scalars to write_u64, write_i64, write_f64 and write_string; format_float, write_value and
 * to_text are thin wrappers around these. Strings are copied in unescaped runs, and doubles are
 * laid out from the shortest scientific digits that std::to_chars produces.
 */
#include "json/writer.h"

#include <charconv>
#include <cmath>

namespace veltraxin::json {

namespace {

// The escape of each byte below 0x20 and of '"' and '\\'; 0 where none is needed.
constexpr char kShortEscape[0x20] = {
    0, 0, 0, 0, 0, 0, 0, 0, 'b', 't', 'n', 0, 'f', 'r', 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0,   0,   0,   0, 0,   0,   0, 0,
};

bool needs_escape(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\';
}

// Templated on the tree flavour so Value and BufferedValue share one walk; members come out in the
// order as_object yields them.
template <bool kSorted>
void write_tree(std::string& out, const BasicValue<kSorted>& v) {
  switch (v.type()) {
    case Type::Null:
      out += "null";
      return;
    case Type::Bool:
      out += v.as_bool() ? "true" : "false";
      return;
    case Type::U64:
      write_u64(out, v.as_u64());
      return;
    case Type::I64:
      write_i64(out, v.as_i64());
      return;
    case Type::F64:
      write_f64(out, v.as_f64());
      return;
    case Type::String:
      write_string(out, v.as_string());
      return;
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
  // run marks the start of the pending unescaped bytes, which are appended in one piece before
  // each escape and at the end. For a"b, "a" goes out, then \", then "b".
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
  // 24 bytes hold any 64-bit integer: at most 20 digits plus a sign.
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
  // The sign is written before the zero test, so negative zero comes out as "-0.0".
  if (std::signbit(v)) out += '-';
  if (v == 0) {
    out += "0.0";
    return;
  }
  // Scientific form gives the shortest round-trip digits as d[.ddd]e±xx.
  char sci[40];
  // Without a precision, to_chars gives the shortest digits that round-trip. The mantissa digits
  // are gathered without the point, and a '+' is skipped because from_chars does not accept one.
  auto r = std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific);
  char digits[24];
  std::size_t n = 0;
  const char* p = sci;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  int exponent = 0;
  std::from_chars(p[1] == '+' ? p + 2 : p + 1, r.ptr, exponent);

  char buf[48];
  std::size_t len = 0;
  auto put = [&](char c) { buf[len++] = c; };
  // 1500.0 gives digits "15" and exponent 3: four integer places "1500", then ".0" since no
  // fraction digits remain. 0.00012 gives exponent -4: "0.", three zeros, then "12". 1.5e-7 falls
  // outside the range and is written "1.5e-7".
  if (exponent >= -5 && exponent <= 15) {
    if (exponent >= 0) {
      auto int_len = static_cast<std::size_t>(exponent) + 1;
      for (std::size_t i = 0; i < int_len; ++i) put(i < n ? digits[i] : '0');
      put('.');
      if (n <= int_len) put('0');
      for (std::size_t i = int_len; i < n; ++i) put(digits[i]);
    } else {
      put('0');
      put('.');
      for (int i = -1; i > exponent; --i) put('0');
      for (std::size_t i = 0; i < n; ++i) put(digits[i]);
    }
  } else {
    put(digits[0]);
    if (n > 1) {
      put('.');
      for (std::size_t i = 1; i < n; ++i) put(digits[i]);
    }
    put('e');
    put(exponent < 0 ? '-' : '+');
    // The exponent is written without padding, so 1.5e-7 where to_chars gave 1.5e-07.
    auto e = std::to_chars(buf + len, buf + sizeof buf, exponent < 0 ? -exponent : exponent);
    len = static_cast<std::size_t>(e.ptr - buf);
  }
  out.append(buf, len);
}

std::string format_float(double v) {
  std::string out;
  write_f64(out, v);
  return out;
}

void write_value(std::string& out, const Value& v) {
  write_tree(out, v);
}
void write_value(std::string& out, const BufferedValue& v) {
  write_tree(out, v);
}

std::string to_text(const Value& v) {
  std::string out;
  // Reserving up front avoids the first few reallocations for small trees.
  out.reserve(128);
  write_tree(out, v);
  return out;
}

}  // namespace veltraxin::json
