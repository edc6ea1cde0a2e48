/*
 * Builds the text of every reading error. describe_tree names a tree value by its type, giving
 * only "sequence" or "map" for containers, while describe_string quotes and escapes a string cut
 * to kQuotedValueLimit code points. The remaining functions splice the found and expected phrases
 * into fixed sentences. Counting code points goes through utf8_length and prefix_bytes, so
 * clipping only ever cuts between decoded code points.
 */
#include "json/messages.h"

#include <cstdio>

#include "json/writer.h"

namespace veltraxin::json {

namespace {

// One body serves both the sorted tree and the buffered tree. Strings and floats go through the
// same helpers the text reader uses, so a value reads the same in every message.
template <bool kSorted>
std::string describe_tree(const BasicValue<kSorted>& v) {
  switch (v.type()) {
    case Type::Null:
      return "null";
    case Type::Bool:
      return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Type::U64:
      return "integer `" + std::to_string(v.as_u64()) + "`";
    case Type::I64:
      return "integer `" + std::to_string(v.as_i64()) + "`";
    case Type::F64:
      return describe_float(v.as_f64());
    case Type::String:
      return describe_string(v.as_string());
    case Type::Array:
      return "sequence";
    case Type::Object:
      return "map";
  }
  return "null";
}

// Decodes one UTF-8 code point at s[i]; returns its length (1 for a stray byte).
std::size_t utf8_length(std::string_view s, std::size_t i, std::uint32_t& cp) {
  auto b = static_cast<unsigned char>(s[i]);
  // The lead byte fixes the length: below 0x80 gives 1, 0xC0–0xDF gives 2, 0xE0–0xEF gives 3, and
  // 0xF0 and up gives 4. A continuation byte (0x80–0xBF) counts as 1.
  std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  // A sequence that would run past the end is taken as a single stray byte.
  if (len == 1 || i + len > s.size()) {
    cp = b;
    return 1;
  }
  // 0x7F >> len keeps the lead's payload bits. For "é" (C3 A9): 0xC3 & 0x1F = 0x03, then (0x03 <<
  // 6) | (0xA9 & 0x3F) = 0xE9. Continuation bytes are not checked; only their low six bits are
  // used.
  cp = b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return len;
}

// The byte length of the first `limit` code points of `s` (all of it when it
// has no more).
std::size_t prefix_bytes(std::string_view s, std::size_t limit) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < limit && i < s.size(); ++n) {
    std::uint32_t cp;
    i += utf8_length(s, i, cp);
  }
  return i;
}

constexpr std::string_view kEllipsis = "\u2026";

}  // namespace

std::string clip_quoted_value(std::string_view text) {
  // With 250 ASCII characters, kept is 200 and the result is 200 bytes plus the ellipsis. At
  // exactly 200 the text comes back unchanged.
  const std::size_t kept = prefix_bytes(text, kQuotedValueLimit);
  if (kept == text.size()) return std::string(text);
  std::string out(text.substr(0, kept));
  out += kEllipsis;
  return out;
}

std::string describe(const Value& v) {
  return describe_tree(v);
}
std::string describe(const BufferedValue& v) {
  return describe_tree(v);
}

std::string describe_string(std::string_view text) {
  // The text is clipped before it is escaped, so the limit counts source code points, not the
  // escaped output.
  const std::size_t kept = prefix_bytes(text, kQuotedValueLimit);
  const std::string_view s = text.substr(0, kept);
  std::string out = "string \"";
  for (std::size_t i = 0; i < s.size();) {
    std::uint32_t cp;
    std::size_t len = utf8_length(s, i, cp);
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
          out += buf;
        } else {
          // This copies the code point's own bytes, so a stray byte passes through unchanged.
          out.append(s, i, len);
        }
    }
    i += len;
  }
  // The ellipsis goes inside the closing quote.
  if (kept < text.size()) out += kEllipsis;
  out += '"';
  return out;
}

std::string describe_float(double v) {
  std::string out = "floating point `";
  write_f64(out, v);
  out += '`';
  return out;
}

std::string invalid_type(std::string_view found, std::string_view expecting) {
  std::string out = "invalid type: ";
  out.append(found).append(", expected ").append(expecting);
  return out;
}

std::string invalid_value(std::string_view found, std::string_view expecting) {
  std::string out = "invalid value: ";
  out.append(found).append(", expected ").append(expecting);
  return out;
}

std::string invalid_length(std::size_t n, std::string_view expecting) {
  std::string out = "invalid length " + std::to_string(n);
  out.append(", expected ").append(expecting);
  return out;
}

std::string missing_field(std::string_view key) {
  std::string out = "missing field `";
  out.append(key).append("`");
  return out;
}

std::string duplicate_field(std::string_view key) {
  std::string out = "duplicate field `";
  out.append(key).append("`");
  return out;
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  std::string out = "unknown variant `";
  // Only the unknown name is clipped; the declared names are listed in full.
  out.append(clip_quoted_value(name));
  // The comma expression appends the text, then returns out.
  if (names.empty()) return out.append("`, there are no variants"), out;
  out.append("`, expected ");
  if (names.size() == 1) return out.append("`").append(names[0]).append("`"), out;
  if (names.size() == 2) {
    out.append("`").append(names[0]).append("` or `").append(names[1]).append("`");
    return out;
  }
  out += "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out.append("`").append(names[i]).append("`");
  }
  return out;
}

std::string struct_expecting(std::string_view name, bool variant) {
  std::string out = variant ? "struct variant " : "struct ";
  return out.append(name), out;
}

// For example, ("Spot", 1, false) gives "struct Spot with 1 element".
std::string positional_expecting(std::string_view name, std::size_t n, bool variant) {
  std::string out = variant ? "struct variant " : "struct ";
  out.append(name).append(" with ").append(std::to_string(n));
  out += n == 1 ? " element" : " elements";
  return out;
}

std::string elements_in_sequence(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " element in sequence" : " elements in sequence");
}

std::string invalid_args(std::string_view command, std::string_view key, std::string_view message) {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(command).append("`: ").append(message);
  return out;
}

std::string missing_required_key(std::string_view command, std::string_view key) {
  std::string out = "command ";
  out.append(command).append(" missing required key ").append(key);
  return out;
}

}  // namespace veltraxin::json
