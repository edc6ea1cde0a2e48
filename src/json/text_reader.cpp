/*
 * Reads JSON text through one index, index_, into text_. peek_ws skips whitespace. next_element,
 * next_key, object_colon, end_array and end_object step through containers in the order that
 * record and enumeration readers call them, and parse_tree builds a whole Value or BufferedValue.
 * error_at turns a byte index into a line and column for each message. enter counts nesting down
 * from remaining_depth_, while skip_value keeps its own stack. Strings are scanned eight bytes at
 * a time and checked as UTF-8 once the closing quote is reached.
 */
#include "json/text_reader.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "json/messages.h"

namespace veltraxin::json {

namespace {

// These are the only four whitespace characters JSON allows.
bool is_ws(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// For example, U+20AC becomes E2 82 AC: 0xE0 | 2, then 0x80 | 0x02, then 0x80 | 0x2C.
void push_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Eight bytes looked at in one step: stored hands carry strings of kilobytes
// (the raw hand text), and the byte-by-byte scans of them were most of the
// reading. Each test below is exact: true when, and only when, some byte
// qualifies.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// memcpy has no alignment requirement. Byte order does not matter, because every test only asks
// whether some byte qualifies.
std::uint64_t word_at(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Some byte below `limit`, for a limit up to 0x80.
bool has_byte_below(std::uint64_t word, unsigned limit) {
  // Subtracting limit sets a byte's high bit only when the byte was below it, and ~word drops
  // bytes whose high bit was already set. For example, with limit 0x20, 0x1F gives 0xFF and is
  // flagged, while 0x41 gives 0x21 and is not.
  return ((word - kEveryByte * limit) & ~word & kHighBits) != 0;
}

bool has_byte(std::uint64_t word, unsigned char byte) {
  // XOR turns the sought byte into zero, and zero is the only byte below 1.
  return has_byte_below(word ^ (kEveryByte * byte), 1);
}

// A string's plain bytes: no quote, no backslash, no control character.
bool plain_string_word(std::uint64_t word) {
  // When this is true, all eight bytes can be copied without looking at them one by one.
  return !has_byte(word, '"') && !has_byte(word, '\\') && !has_byte_below(word, 0x20);
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    // A word with no high bit set is eight ASCII bytes, so it is skipped whole.
    if (i + 8 <= n && (word_at(s.data() + i) & kHighBits) == 0) {
      i += 8;
      continue;
    }
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    // 0xC0 and 0xC1 fall to the final else, because they could only start overlong two-byte forms.
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      // E0 needs a second byte of at least A0 (otherwise overlong), and ED allows at most 9F
      // (otherwise a surrogate).
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      // F0 needs a second byte of at least 90 (otherwise overlong), and F4 allows at most 8F
      // (otherwise above U+10FFFF).
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // A sequence cut off by the end of the string fails.
    if (i + len > n) return false;
    auto b1 = static_cast<unsigned char>(s[i + 1]);
    if (b1 < lo || b1 > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      auto bk = static_cast<unsigned char>(s[i + k]);
      if (bk < 0x80 || bk > 0xBF) return false;
    }
    i += len;
  }
  return true;
}

// Whether a float text that from_chars found out of range overflows (rather than
// underflows to zero): its first significant digit's decimal exponent is positive.
bool overflows(std::string_view tok) {
  // For "1e400", lead is 0 and exp is 400, so it overflows. For "0.001e-400", lead is -3 and exp
  // is -400, so it underflows to zero.
  std::size_t i = tok[0] == '-' ? 1 : 0;
  long lead = 0;  // decimal exponent of the first significant digit, before the e part
  bool found = false;
  long int_digits = 0;
  for (; i < tok.size() && is_digit(tok[i]); ++i) {
    if (!found && tok[i] != '0') found = true;
    if (found) ++int_digits;
  }
  if (found) {
    lead = int_digits - 1;
  } else if (i < tok.size() && tok[i] == '.') {
    long zeros = 0;
    for (++i; i < tok.size() && tok[i] == '0'; ++i) ++zeros;
    lead = -zeros - 1;
  }
  while (i < tok.size() && tok[i] != 'e' && tok[i] != 'E') ++i;
  long exp = 0;
  if (i < tok.size()) {
    ++i;
    bool neg = false;
    if (tok[i] == '+' || tok[i] == '-') neg = tok[i++] == '-';
    for (; i < tok.size(); ++i) {
      // The cap keeps exp inside a long for very long exponent digit strings.
      if (exp < 100000000) exp = exp * 10 + (tok[i] - '0');
    }
    if (neg) exp = -exp;
  }
  return lead + exp > 0;
}

// The character a one-letter escape stands for; 0 when the letter is not one.
char simple_escape(char letter) {
  // 0 can mean "no escape" because no valid one-letter escape decodes to NUL.
  switch (letter) {
    case '"':
    case '\\':
    case '/':
      return letter;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

}  // namespace

// index_ stops on the first non-whitespace byte. Callers treat a negative result as the end of the
// text.
int TextReader::peek_ws() {
  while (index_ < text_.size() && is_ws(static_cast<unsigned char>(text_[index_]))) ++index_;
  return peek();
}

Error TextReader::error_at(std::size_t index, std::string_view message) const {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  std::string text(message);
  text += " at line " + std::to_string(line) + " column " + std::to_string(index - line_start);
  return Error{std::move(text)};
}

Status TextReader::finish() {
  if (peek_ws() >= 0) return error_peek("trailing characters");
  return {};
}

Status TextReader::enter() {
  // When the count reaches zero it is put back before reporting, so the counter is unchanged by
  // the failure.
  if (--remaining_depth_ == 0) {
    ++remaining_depth_;
    return error_peek("recursion limit exceeded");
  }
  return {};
}

Status TextReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (index_ >= text_.size()) return error_here("EOF while parsing a value");
    // Each letter is consumed before it is compared, so the error position falls just after the
    // mismatch.
    if (text_[index_++] != expected) return error_here("expected ident");
  }
  return {};
}

Status TextReader::parse_literal() {
  // Callers have already seen 'n', 't' or 'f'. Any other first byte would be read as "false".
  const char first = text_[index_++];
  std::string_view word = first == 'n' ? "null" : first == 't' ? "true" : "false";
  return parse_ident(word.substr(1));
}

Status TextReader::decode_hex_escape(unsigned& n) {
  if (index_ + 4 > text_.size()) {
    // On short input the index moves to the end, so the error points at the end of the text.
    index_ = text_.size();
    return error_here("EOF while parsing a string");
  }
  n = 0;
  for (int k = 0; k < 4; ++k) {
    int h = hex_value(text_[index_++]);
    if (h < 0) return error_here("invalid escape");
    n = (n << 4) | static_cast<unsigned>(h);
  }
  return {};
}

Status TextReader::parse_escape(std::string& out) {
  if (index_ >= text_.size()) return error_here("EOF while parsing a string");
  char c = text_[index_++];
  if (c != 'u') {
    char decoded = simple_escape(c);
    if (decoded == 0) return error_here("invalid escape");
    out += decoded;
    return {};
  }
  unsigned n;
  VX_CHECK(decode_hex_escape(n));
  if (n >= 0xDC00 && n <= 0xDFFF) return error_here("lone leading surrogate in hex escape");
  if (n < 0xD800 || n > 0xDBFF) {
    push_utf8(out, n);
    return {};
  }
  // A leading surrogate: its trailing half must follow as another \u escape.
  for (char expected : {'\\', 'u'}) {
    if (index_ >= text_.size()) return error_here("EOF while parsing a string");
    if (text_[index_++] != expected) return error_here("unexpected end of hex escape");
  }
  unsigned n2;
  VX_CHECK(decode_hex_escape(n2));
  if (n2 < 0xDC00 || n2 > 0xDFFF) return error_here("lone leading surrogate in hex escape");
  push_utf8(out, (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
  return {};
}

Status TextReader::parse_string(std::string& out) {
  // The caller must leave index_ on the opening quote.
  ++index_;  // the opening quote
  out.clear();
  std::size_t start = index_;
  for (;;) {
    // Whole words go first. The byte loop then handles the tail and finds the exact stopping byte.
    while (index_ + 8 <= text_.size() && plain_string_word(word_at(text_.data() + index_))) {
      index_ += 8;
    }
    while (index_ < text_.size()) {
      auto c = static_cast<unsigned char>(text_[index_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++index_;
    }
    if (index_ >= text_.size()) return error_here("EOF while parsing a string");
    char c = text_[index_];
    // The plain run since start is appended in one piece before the stopping byte is handled.
    out.append(text_.data() + start, index_ - start);
    if (c == '"') {
      ++index_;
      // The decoded output is checked, so raw bytes and escapes are both covered.
      if (!valid_utf8(out)) return error_here("invalid unicode code point");
      return {};
    }
    if (c == '\\') {
      ++index_;
      VX_CHECK(parse_escape(out));
      start = index_;
      continue;
    }
    ++index_;
    return error_here("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

template <bool kSorted>
Status TextReader::parse_number(BasicValue<kSorted>& out) {
  const std::size_t start = index_;
  const bool negative = peek() == '-';
  if (negative) ++index_;
  int c = peek();
  if (c == '0') {
    ++index_;
    // A leading zero followed by a digit, as in "01", is refused.
    if (is_digit(peek())) return error_peek("invalid number");
  } else if (c >= '1' && c <= '9') {
    while (is_digit(peek())) ++index_;
  } else {
    // The offending character is consumed so the error points just past it.
    if (c >= 0) ++index_;
    return error_here("invalid number");
  }
  bool is_float = false;
  if (peek() == '.') {
    ++index_;
    if (!is_digit(peek())) return error_peek("invalid number");
    while (is_digit(peek())) ++index_;
    is_float = true;
  }
  if (peek() == 'e' || peek() == 'E') {
    ++index_;
    if (peek() == '+' || peek() == '-') ++index_;
    if (!is_digit(peek())) {
      if (peek() >= 0) ++index_;
      return error_here("invalid number");
    }
    while (is_digit(peek())) ++index_;
    is_float = true;
  }
  std::string_view tok = text_.substr(start, index_ - start);
  if (!is_float) {
    std::string_view magnitude = negative ? tok.substr(1) : tok;
    std::uint64_t u = 0;
    auto r = std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), u);
    if (r.ec == std::errc{}) {
      constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
      if (!negative) {
        out = BasicValue<kSorted>(u);
        return {};
      }
      if (u == 0) {
        // "-0" reads as a float so the sign is kept.
        out = BasicValue<kSorted>(-0.0);
        return {};
      }
      if (u <= kMinMagnitude) {
        // 0 - u wraps, so u = 2^63 gives the lowest int64. Larger magnitudes, and integers that do
        // not fit in 64 bits, fall through to double.
        out = BasicValue<kSorted>(static_cast<std::int64_t>(0 - u));
        return {};
      }
    }
  }
  double d = 0;
  auto r = std::from_chars(tok.data(), tok.data() + tok.size(), d);
  if (r.ec == std::errc::result_out_of_range) {
    if (overflows(tok)) return error_here("number out of range");
    // An underflow keeps the sign as zero; only a true overflow is refused.
    d = negative ? -0.0 : 0.0;
  }
  out = BasicValue<kSorted>(d);
  return {};
}

template <bool kSorted>
Status TextReader::parse_tree(BasicValue<kSorted>& out) {
  using V = BasicValue<kSorted>;
  int c = peek_ws();
  switch (c) {
    case -1:
      return error_peek("EOF while parsing a value");
    case 'n':
    case 't':
    case 'f':
      VX_CHECK(parse_literal());
      // c was captured before parse_literal consumed the word, so it still tells which literal was
      // read.
      out = c == 'n' ? V() : V(c == 't');
      return {};
    case '"': {
      std::string s;
      VX_CHECK(parse_string(s));
      out = V(std::move(s));
      return {};
    }
    case '[': {
      typename V::Array elements;
      VX_CHECK(read_elements([&]() -> Status {
        elements.emplace_back();
        return parse_tree(elements.back());
      }));
      out = V(std::move(elements));
      return {};
    }
    case '{': {
      typename V::Object members;
      VX_CHECK(read_members([&](std::string& key) -> Status {
        VX_CHECK(object_colon());
        // Members are appended in text order, and repeated keys are kept.
        members.push_back({std::move(key), V()});
        return parse_tree(members.back().value);
      }));
      out = V(std::move(members));
      return {};
    }
    default:
      if (c == '-' || is_digit(c)) return parse_number(out);
      return error_peek("expected value");
  }
}

Status TextReader::parse_value(Value& out) {
  return parse_tree(out);
}
Status TextReader::parse_value(BufferedValue& out) {
  return parse_tree(out);
}

Status TextReader::parse_scalar(Value& out) {
  // Containers are not read. An empty array or object stands in for them, so describe gives
  // "sequence" or "map", and index_ stays on the bracket.
  int c = peek_ws();
  if (c == '[') {
    out = Value::array();
    return {};
  }
  if (c == '{') {
    out = Value::object();
    return {};
  }
  return parse_tree(out);
}

Error TextReader::invalid_type_here(std::string_view expecting) {
  Value found;
  auto st = parse_scalar(found);
  // If the found value itself cannot be read, that error is returned instead.
  if (!st) return st.error();
  return error_here(invalid_type(describe(found), expecting));
}

Status TextReader::skip_scalar() {
  int c = peek_ws();
  switch (c) {
    case -1:
      return error_peek("EOF while parsing a value");
    case 'n':
    case 't':
    case 'f':
      return parse_literal();
    case '"':
      // Skipped strings still go through parse_string, so escapes and UTF-8 are checked. The text
      // lands in scratch_.
      return parse_string(scratch_);
    default:
      if (c == '-' || is_digit(c)) {
        Value ignored;
        return parse_number(ignored);
      }
      return error_peek("expected value");
  }
}

Status TextReader::skip_value() {
  // The open containers, innermost last: an explicit stack instead of recursion, so a
  // skipped value may nest to any depth.
  std::string open;
  bool first = false;
  for (;;) {
    int c = peek_ws();
    if (c == '[' || c == '{') {
      ++index_;
      open.push_back(static_cast<char>(c));
      // An opened container has no comma before its first entry. After a container closes, first
      // is false so its parent needs a comma. For example, "[[1],2]" closes the inner array, then
      // reads ",2".
      first = true;
    } else {
      VX_CHECK(skip_scalar());
    }
    // Find the next value to read, closing the containers that end here.
    for (;;) {
      if (open.empty()) return {};
      bool more;
      if (open.back() == '[') {
        VX_CHECK(next_element(first, more));
      } else {
        VX_CHECK(next_key(first, more, scratch_));
        if (more) VX_CHECK(object_colon());
      }
      if (more) break;
      VX_CHECK(open.back() == '[' ? end_array() : end_object());
      open.pop_back();
      first = false;
    }
  }
}

Status TextReader::next_element(bool& first, bool& more) {
  int c = peek_ws();
  if (c < 0) return error_peek("EOF while parsing a list");
  if (c == ']') {
    more = false;
    return {};
  }
  // The first entry needs no comma. After that, "[1,]" reports a trailing comma.
  if (first) {
    first = false;
    more = true;
    return {};
  }
  if (c != ',') return error_peek("expected `,` or `]`");
  ++index_;
  c = peek_ws();
  if (c == ']') return error_peek("trailing comma");
  if (c < 0) return error_peek("EOF while parsing a value");
  more = true;
  return {};
}

// This is called once the expected entries have been read. A comma followed by more elements gives
// "trailing characters", and ",]" gives "trailing comma".
Status TextReader::end_array() {
  int c = peek_ws();
  if (c == ']') {
    ++index_;
    return {};
  }
  if (c < 0) return error_peek("EOF while parsing a list");
  if (c == ',') {
    ++index_;
    if (peek_ws() == ']') return error_peek("trailing comma");
  }
  return error_peek("trailing characters");
}

// Only the key is read into key. The caller must call object_colon before reading or skipping the
// value.
Status TextReader::next_key(bool& first, bool& more, std::string& key) {
  int c = peek_ws();
  if (c == '}') {
    more = false;
    return {};
  }
  if (c < 0) return error_peek("EOF while parsing an object");
  if (c == ',' && !first) {
    ++index_;
    c = peek_ws();
  } else if (first) {
    first = false;
  } else {
    return error_peek("expected `,` or `}`");
  }
  if (c == '"') {
    more = true;
    return parse_string(key);
  }
  if (c == '}') return error_peek("trailing comma");
  if (c < 0) return error_peek("EOF while parsing a value");
  return error_peek("key must be a string");
}

Status TextReader::object_colon() {
  int c = peek_ws();
  if (c == ':') {
    ++index_;
    return {};
  }
  if (c < 0) return error_peek("EOF while parsing an object");
  return error_peek("expected `:`");
}

Status TextReader::end_object() {
  int c = peek_ws();
  if (c == '}') {
    ++index_;
    return {};
  }
  if (c < 0) return error_peek("EOF while parsing an object");
  if (c == ',') return error_peek("trailing comma");
  return error_peek("trailing characters");
}

}  // namespace veltraxin::json
