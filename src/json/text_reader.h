#pragma once
// The cursor over JSON text (or bytes) that the parser and the record readers share.
//
// Positions: every error carries " at line L column C", L counting lines from 1 and C
// the bytes of line L consumed when reading stopped. Two flavours, as the messages
// need them: error_here() points just past what was consumed (a value that was read
// and refused, a missing field after its object's closing brace), error_peek() points
// at the offending byte itself (syntax errors, trailing characters).
//
// Nesting: every array or object that is read (not skipped) enters one level; the
// 128th level fails with "recursion limit exceeded". skip_value() checks well-formedness
// at any depth without recursion.
//
// Strings must be UTF-8: any other byte sequence is "invalid unicode code point".

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/value.h"

namespace veltraxin::json {

class TextReader {
 public:
  static constexpr int kMaxDepth = 128;

  explicit TextReader(std::string_view text) : text_(text) {}

  // Skips whitespace (space, tab, line feed, carriage return) and returns the next byte,
  // or -1 at the end of the input.
  int peek_ws();
  int peek() const {
    return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : -1;
  }
  void bump() { ++index_; }
  std::size_t index() const { return index_; }

  Error error_here(std::string_view message) const { return error_at(index_, message); }
  Error error_peek(std::string_view message) const {
    return error_at(index_ < text_.size() ? index_ + 1 : index_, message);
  }
  Error error_at(std::size_t index, std::string_view message) const;

  // After the document's value: only whitespace may follow ("trailing characters").
  Status finish();

  // One nesting level for an array or object about to be read (the cursor stands on
  // its bracket).
  Status enter();
  void leave() { ++remaining_depth_; }

  // A string; the cursor stands on its opening quote and ends past the closing one.
  Status parse_string(std::string& out);
  // Any value into a tree (nesting limited).
  Status parse_value(Value& out);
  Status parse_value(BufferedValue& out);
  // A value that is expected to be a scalar: null, a boolean, a number or a string is
  // consumed into out; an array or object start is left unconsumed and out becomes an
  // empty array or object, so that the caller's refusal names it and points before it.
  Status parse_scalar(Value& out);
  // Checks one value for well-formedness and drops it; any depth, no recursion.
  Status skip_value();
  // The refusal of the value at the cursor as "invalid type: ..., expected {expecting}",
  // consuming a scalar first (a syntax error in it wins).
  Error invalid_type_here(std::string_view expecting);

  // Arrays: after enter() and bump() past '[', call next_element() before each element
  // (first starts true); it consumes the separating comma and reports whether an element
  // follows. end_array() consumes the ']' (trailing characters otherwise).
  Status next_element(bool& first, bool& more);
  Status end_array();
  // Objects: next_key() reads the next key (consuming a separating comma) or reports the
  // closing brace (left unconsumed); object_colon() consumes the ':'; end_object()
  // consumes the '}'.
  Status next_key(bool& first, bool& more, std::string& key);
  Status object_colon();
  Status end_object();

  // A whole array, the cursor on its '[': on_element() reads each element. Counts one
  // nesting level while inside.
  template <class OnElement>
  Status read_elements(OnElement&& on_element);
  // A whole object, the cursor on its '{': on_member(key) runs after each key, before
  // its ':', and consumes the ':' (object_colon()) and the value; it may move the key
  // out. Counts one nesting level while inside.
  template <class OnMember>
  Status read_members(OnMember&& on_member);

 private:
  template <bool kSorted>
  Status parse_tree(BasicValue<kSorted>& out);
  template <bool kSorted>
  Status parse_number(BasicValue<kSorted>& out);
  Status parse_ident(std::string_view rest);
  // null, true or false, whichever the next letter starts.
  Status parse_literal();
  Status parse_escape(std::string& out);
  Status decode_hex_escape(unsigned& n);
  Status skip_scalar();

  std::string_view text_;
  std::size_t index_ = 0;
  int remaining_depth_ = kMaxDepth;
  std::string scratch_;
};

template <class OnElement>
Status TextReader::read_elements(OnElement&& on_element) {
  VX_CHECK(enter());
  ++index_;
  bool first = true;
  for (;;) {
    bool more;
    VX_CHECK(next_element(first, more));
    if (!more) break;
    VX_CHECK(on_element());
  }
  VX_CHECK(end_array());
  leave();
  return {};
}

template <class OnMember>
Status TextReader::read_members(OnMember&& on_member) {
  VX_CHECK(enter());
  ++index_;
  bool first = true;
  std::string key;
  for (;;) {
    bool more;
    VX_CHECK(next_key(first, more, key));
    if (!more) break;
    VX_CHECK(on_member(key));
  }
  VX_CHECK(end_object());
  leave();
  return {};
}

}  // namespace veltraxin::json

namespace veltraxin::json {

// A whole document into a tree: whitespace, one value, whitespace, nothing else.
Result<Value> parse(std::string_view text);
// A whole document into a buffered tree (objects in text order, repeated keys kept).
Result<BufferedValue> parse_buffered(std::string_view text);

}  // namespace veltraxin::json
