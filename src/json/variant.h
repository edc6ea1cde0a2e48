/*
 * Gives each data enumeration its Kind. A form with a `tag` gets InternalVariantKind and the rest
 * get ExternalVariantKind. Both use VariantParts to turn a variant name into an index and to
 * emplace that alternative before its RecordKind fills it. Each kind reads either a parsed tree
 * (BasicValue, sorted or unsorted, chosen by S) or text straight from a TextReader, and writes
 * either text or a Value. Once a name resolves, the variant is switched to that alternative before
 * its fields are read, so a later field error still leaves the old value replaced.
 */
#pragma once
// Enumerations whose variants carry fields, held as a std::variant with one record per
// variant. Each alternative is a record whose form names it "Enum::Variant" and says
// `static constexpr bool variant = true;` (messages then read "struct variant
// Enum::Variant"); an alternative without fields is a unit variant.
//
//   using SolveSource = std::variant<LibraryCacheHit, FreshSolve, Skipped>;
//   template <> struct json::VariantForm<SolveSource> {
//     static constexpr std::string_view name = "SolveSource";
//     static constexpr std::array<std::string_view, 3> names{"LibraryCacheHit",
//                                                             "FreshSolve", "Skipped"};
//     // Internally tagged instead of externally: static constexpr std::string_view tag = "kind";
//   };
//
// Externally tagged: {"FreshSolve":{...fields...}} (the fields may also come as an
// array); a unit variant is its bare name (or {"Name":null}).
// Internally tagged: one object, the tag key with the variant name first, then the
// variant's fields; read by buffering the object's other members in text order (the
// tag may stand anywhere) and reading the variant's fields from that buffer, so the
// fields' messages carry no position. A form may also accept a sequence: the tag,
// then the variant's fields in declaration order (`sequence_form = true`).

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "json/record.h"

namespace veltraxin::json {

// Specialized once per enumeration with `name` and `names`, and optionally `tag` and
// `sequence_form`. The primary template has no definition, so an enumeration without a
// specialization satisfies neither concept below.
template <class V>
struct VariantForm;

template <class V>
concept DataEnumeration = requires {
  VariantForm<V>::name;
  VariantForm<V>::names;
};

// The variant machinery shared by both taggings.
template <class V>
struct VariantParts {
  using Form = VariantForm<V>;
  static constexpr std::size_t kCount = std::variant_size_v<V>;
  // The names must follow the variant's alternative order: writing picks a name by index(), and
  // reading picks an alternative by index_of's result.
  static_assert(Form::names.size() == kCount, "one name per alternative");

  static std::span<const std::string_view> names() { return {Form::names.data(), kCount}; }

  // Returns the first name that compares equal. When nothing matches, index is left untouched and
  // the error lists every accepted name.
  static Status index_of(std::string_view name, std::size_t& index) {
    for (std::size_t i = 0; i < kCount; ++i) {
      if (Form::names[i] == name) {
        index = i;
        return {};
      }
    }
    return Error{unknown_variant(name, names())};
  }

  // Makes alternative `index` current and calls fn(RecordKind<A>{}, alternative&).
  template <class Fn>
  static Status with_alternative(V& out, std::size_t index, Fn&& fn) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      Status st;
      (void)((I == index ? (st = fn(RecordKind<std::variant_alternative_t<I, V>>{},
                                    out.template emplace<I>()),
                            true)
                         : false) ||
             ...);
      return st;
    }
    (std::make_index_sequence<kCount>{});
  }

  template <class A>
  static constexpr bool is_unit() {
    return RecordKind<A>::kFields == 0;
  }
};

template <class V>
struct ExternalVariantKind {
  using value_type = V;
  using Parts = VariantParts<V>;

  // A string names a unit variant. An object must hold exactly one member, whose key is the
  // variant name and whose value is the content. Only an unsorted tree (S false) also accepts {}
  // as a unit variant's content and an array of fields for a struct variant.
  template <bool S>
  static Status read(const BasicValue<S>& v, V& out) {
    std::size_t index = 0;
    if (v.is_string()) {
      VX_CHECK(Parts::index_of(v.as_string(), index));
      // A bare string naming a struct variant is rejected only after that alternative has been
      // emplaced.
      return Parts::with_alternative(out, index, [](auto kind, auto&) -> Status {
        if constexpr (decltype(kind)::kFields == 0) return {};
        return Error{invalid_type("unit variant", "struct variant")};
      });
    }
    if (!v.is_object()) return Error{invalid_type(describe(v), "string or map")};
    const auto& members = v.as_object();
    // Both {} and {"A":1,"B":2} fail here, before any name is looked up.
    if (members.size() != 1) return Error{invalid_value("map", "map with a single key")};
    VX_CHECK(Parts::index_of(members[0].key, index));
    const auto& content = members[0].value;
    return Parts::with_alternative(out, index, [&](auto kind, auto& alternative) -> Status {
      using K = decltype(kind);
      if constexpr (K::kFields == 0) {
        if (content.is_null()) return {};
        if (!S && content.is_object() && content.as_object().empty()) return {};
        return Error{invalid_type(describe(content), "unit")};
      } else {
        if (content.is_object())
          return K::template read_members<S>(content.as_object(), alternative);
        if (!S && content.is_array())
          return K::template read_elements<S>(content.as_array(), alternative);
        return Error{invalid_type(describe(content), "struct variant")};
      }
    });
  }

  // Reads straight from text: either a quoted name, or '{', one name, ':', the content and '}'.
  // Name errors are re-reported at the reader's position through error_here. A unit variant's
  // content must start with 'n' and is parsed into a throwaway Value, so unlike the tree reader
  // this path does not accept {} for it.
  static Status read(TextReader& r, V& out) {
    int c = r.peek_ws();
    std::string name;
    std::size_t index = 0;
    if (c == '"') {
      VX_CHECK(r.parse_string(name));
      Status st = Parts::index_of(name, index);
      if (st) {
        st = Parts::with_alternative(out, index, [](auto kind, auto&) -> Status {
          if constexpr (decltype(kind)::kFields == 0) return {};
          return Error{invalid_type("unit variant", "struct variant")};
        });
      }
      if (!st) return r.error_here(st.error().message);
      return {};
    }
    // A negative peek means the input ended.
    if (c != '{') return r.error_peek(c < 0 ? "EOF while parsing a value" : "expected value");
    // Paired with leave() once the closing brace has been consumed.
    VX_CHECK(r.enter());
    r.bump();
    if (r.peek_ws() != '"') return r.invalid_type_here("variant identifier");
    VX_CHECK(r.parse_string(name));
    if (auto st = Parts::index_of(name, index); !st) return r.error_here(st.error().message);
    VX_CHECK(r.object_colon());
    VX_CHECK(Parts::with_alternative(out, index, [&](auto kind, auto& alternative) -> Status {
      if constexpr (decltype(kind)::kFields == 0) {
        if (r.peek_ws() != 'n') return r.invalid_type_here("unit");
        Value null;
        return r.parse_scalar(null);
      } else {
        return decltype(kind)::read(r, alternative);
      }
    }));
    // Anything but '}' after the content, such as a second variant key, is an error.
    int d = r.peek_ws();
    if (d == '}') {
      r.bump();
      r.leave();
      return {};
    }
    return r.error_here(d < 0 ? "EOF while parsing an object" : "expected value");
  }

  // A unit variant is written as its bare quoted name; a struct variant is written as a one-member
  // object whose value is the record's own text.
  static void write(std::string& out, const V& v) {
    std::visit(
        [&](const auto& alternative) {
          using K = RecordKind<std::remove_cvref_t<decltype(alternative)>>;
          if constexpr (K::kFields == 0) {
            write_string(out, VariantParts<V>::Form::names[v.index()]);
          } else {
            out += '{';
            write_string(out, VariantParts<V>::Form::names[v.index()]);
            out += ':';
            K::write(out, alternative);
            out += '}';
          }
        },
        v);
  }

  // Mirrors write: a string Value for a unit variant, otherwise an object with the single member
  // name → record value.
  static Value to_value(const V& v) {
    return std::visit(
        [&](const auto& alternative) -> Value {
          using K = RecordKind<std::remove_cvref_t<decltype(alternative)>>;
          std::string name(VariantParts<V>::Form::names[v.index()]);
          if constexpr (K::kFields == 0) {
            return Value(std::move(name));
          } else {
            Value object;
            object.set(std::move(name), K::to_value(alternative));
            return object;
          }
        },
        v);
  }
};

// Keeps the variant in one flat object, where the tag member carries the variant name beside the
// record's fields.
template <class V>
struct InternalVariantKind {
  using value_type = V;
  using Parts = VariantParts<V>;
  using Form = VariantForm<V>;

  // A form that says `static constexpr bool sequence_form = true;` is also read
  // from an array: the tag, then the variant's fields in declaration order.
  static constexpr bool kSequenceForm = [] {
    // The requires check lets a form leave sequence_form out entirely, in which case it counts as
    // false.
    if constexpr (requires { Form::sequence_form; }) {
      return Form::sequence_form;
    } else {
      return false;
    }
  }();

  // Yields "internally tagged enum " followed by the form's name; the comma expression returns out
  // after the append.
  static std::string expecting() {
    std::string out = "internally tagged enum ";
    return out.append(Form::name), out;
  }

  // Every member other than the tag is copied into rest in input order, with a sorted tree's
  // values converted by to_buffered, so the tag may stand anywhere. For
  // {"x":1,"kind":"FreshSolve","y":2} with tag "kind", rest is [x, y] and index is 1. The fields
  // are read only after the whole object has been scanned.
  template <bool S>
  static Status read(const BasicValue<S>& v, V& out) {
    if constexpr (kSequenceForm) {
      if (v.is_array()) return read_sequence<S>(v.as_array(), out);
    }
    if (!v.is_object()) return Error{invalid_type(describe(v), expecting())};
    const BasicValue<S>* tag = nullptr;
    typename BufferedValue::Object rest;
    for (const auto& m : v.as_object()) {
      if (m.key != Form::tag) {
        if constexpr (S) {
          rest.push_back({m.key, to_buffered(m.value)});
        } else {
          rest.push_back(m);
        }
        continue;
      }
      // A second tag member fails even when it names the same variant.
      if (tag) return Error{duplicate_field(Form::tag)};
      tag = &m.value;
    }
    if (!tag) return Error{missing_field(Form::tag)};
    if (!tag->is_string()) return Error{invalid_type(describe(*tag), "variant identifier")};
    std::size_t index = 0;
    VX_CHECK(Parts::index_of(tag->as_string(), index));
    return read_fields(rest, index, out);
  }

  // For the array form, the whole array is parsed into a buffered tree first, so its errors are
  // reported after the array's end. For the object form, members are read one by one: non-tag
  // values are buffered, and the tag is resolved as soon as it appears.
  static Status read(TextReader& r, V& out) {
    if (kSequenceForm && r.peek_ws() == '[') {
      // The sequence form: the tag first, then the variant's fields in order.
      BufferedValue sequence;
      VX_CHECK(r.parse_value(sequence));
      const auto& elements = sequence.as_array();
      if (elements.empty()) return r.error_here(missing_field(Form::tag));
      if (!elements[0].is_string()) {
        return r.error_here(invalid_type(describe(elements[0]), "variant identifier"));
      }
      std::size_t index = 0;
      if (auto st = Parts::index_of(elements[0].as_string(), index); !st) {
        return r.error_here(st.error().message);
      }
      return read_fields_in_order(elements, index, out);
    }
    if (r.peek_ws() != '{') return r.invalid_type_here(expecting());
    typename BufferedValue::Object rest;
    bool tagged = false;
    std::size_t index = 0;
    // Each key arrives as a mutable string and is moved into rest. The callback consumes the colon
    // itself before the value.
    VX_CHECK(r.read_members([&](std::string& key) -> Status {
      VX_CHECK(r.object_colon());
      if (key != Form::tag) {
        rest.push_back({std::move(key), BufferedValue()});
        return r.parse_value(rest.back().value);
      }
      if (tagged) return r.error_here(duplicate_field(Form::tag));
      tagged = true;
      if (r.peek_ws() != '"') return r.invalid_type_here("variant identifier");
      std::string name;
      VX_CHECK(r.parse_string(name));
      if (auto st = Parts::index_of(name, index); !st) return r.error_here(st.error().message);
      return {};
    }));
    // A missing tag can only be detected once the closing brace has been read.
    if (!tagged) return r.error_here(missing_field(Form::tag));
    return read_fields(rest, index, out);
  }

  // The tag member always comes first, which is why write_fields is told the fields do not start
  // the object. A unit variant gives just {"tag":"Name"}.
  static void write(std::string& out, const V& v) {
    out += '{';
    write_string(out, Form::tag);
    out += ':';
    write_string(out, Form::names[v.index()]);
    std::visit(
        [&](const auto& alternative) {
          RecordKind<std::remove_cvref_t<decltype(alternative)>>::write_fields(out, alternative,
                                                                               /*first=*/false);
        },
        v);
    out += '}';
  }

  // Unlike write, here the tag member is appended after the record's members.
  static Value to_value(const V& v) {
    Value::Object members = std::visit(
        [](const auto& alternative) {
          return RecordKind<std::remove_cvref_t<decltype(alternative)>>::build_members(alternative);
        },
        v);
    members.push_back({std::string(Form::tag), Value(std::string(Form::names[v.index()]))});
    return Value(std::move(members));
  }

 private:
  // Element 0 is the tag, and [] fails as a missing tag. The remaining elements are copied into an
  // unsorted buffer (a sorted tree's converted) and read positionally.
  template <bool S>
  static Status read_sequence(const typename BasicValue<S>::Array& elements, V& out) {
    if (elements.empty()) return Error{missing_field(Form::tag)};
    if (!elements[0].is_string()) {
      return Error{invalid_type(describe(elements[0]), "variant identifier")};
    }
    std::size_t index = 0;
    VX_CHECK(Parts::index_of(elements[0].as_string(), index));
    BufferedValue::Array rest;
    for (std::size_t i = 1; i < elements.size(); ++i) {
      if constexpr (S) {
        rest.push_back(to_buffered(elements[i]));
      } else {
        rest.push_back(elements[i]);
      }
    }
    return Parts::with_alternative(out, index, [&](auto kind, auto& alternative) -> Status {
      return decltype(kind)::template read_elements<false>(rest, alternative);
    });
  }

  // The elements after the tag are the variant's fields in declaration order.
  static Status read_fields_in_order(const BufferedValue::Array& elements, std::size_t index,
                                     V& out) {
    // Copies the tail after the tag, so the record reads an array that starts at its first field.
    BufferedValue::Array rest(elements.begin() + 1, elements.end());
    return Parts::with_alternative(out, index, [&](auto kind, auto& alternative) -> Status {
      return decltype(kind)::template read_elements<false>(rest, alternative);
    });
  }

  // rest is always an unsorted buffer, so members are read with read_members<false> whichever tree
  // the input came from.
  static Status read_fields(const BufferedValue::Object& rest, std::size_t index, V& out) {
    return Parts::with_alternative(out, index, [&](auto kind, auto& alternative) -> Status {
      return decltype(kind)::template read_members<false>(rest, alternative);
    });
  }
};

template <class V>
concept InternallyTagged = DataEnumeration<V> && requires {
  VariantForm<V>::tag;
};

// Whether the form has a tag alone decides the kind; the negated constraint keeps the two
// specializations from both matching.
template <DataEnumeration V>
requires(!InternallyTagged<V>) struct Kind<V> : ExternalVariantKind<V> {
};

template <InternallyTagged V>
struct Kind<V> : InternalVariantKind<V> {};

}  // namespace veltraxin::json
