#pragma once
// The record engine: each record's JSON form is declared once, as an ordered field
// list, and every reader and writer comes from that one declaration.
//
//   struct IcmInput { std::vector<double> stacks; std::vector<double> payouts;
//                     std::optional<std::string> label; std::size_t seats = 9; };
//   template <> struct json::RecordForm<IcmInput> {
//     static constexpr std::string_view name = "IcmInput";         // "struct IcmInput"
//     static constexpr auto fields = std::make_tuple(               // declaration order
//         json::required("stacks", &IcmInput::stacks),
//         json::required("payouts", &IcmInput::payouts),
//         json::optional("label", &IcmInput::label),                // absent or null: none
//         json::defaulted<json::Usize>("seats", &IcmInput::seats, 9));  // kind named
//     // optional: static Status check(const IcmInput&);  value checks after a read
//   };
//
//   enum class Street { Flop, Turn, River };                        // names by value
//   template <> struct json::EnumForm<Street> {
//     static constexpr std::array<std::string_view, 3> names{"Flop", "Turn", "River"};
//   };
//   // A lenient enumeration adds: static constexpr Profile fallback = Profile::Tuned;
//   // (any unknown name reads as the fallback instead of "unknown variant").
//
//   // A custom kind: a type with a form of its own (see kinds.h for the contract).
//   template <> struct json::Kind<Card> {
//     using value_type = Card;
//     static Status read(const json::Value& v, Card& out);   // text reads go through it
//     static void write(std::string& out, const Card& c);
//     static json::Value to_value(const Card& c);
//   };
//   // or per field: json::required<CardAsIndex>("card", &Spot::card).
//
//   json::from_value<IcmInput>(value)   -> Result<IcmInput>   (command arguments)
//   json::from_text<IcmInput>(text)     -> Result<IcmInput>   (stored text; positions)
//   json::from_buffered<IcmInput>(tree) -> Result<IcmInput>   (buffered tree)
//   json::to_text(input)                -> std::string        (declaration order)
//   json::to_value(input)               -> json::Value        (keys sorted)
//
// Defaults: defaulted(key, member) takes M{}; defaulted(key, member, v) a value or a
// callable returning one (a lambda for strings and other non-literal values).

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/result.h"
#include "json/kinds.h"
#include "json/messages.h"
#include "json/text_reader.h"
#include "json/timestamp.h"
#include "json/value.h"
#include "json/writer.h"

namespace veltraxin::json {

// ---- Field declarations

enum class Presence : std::uint8_t { kRequired, kOptional, kDefaulted };

struct NoDefault {};

template <class T, class M, class K, class D = NoDefault>
struct Field {
  using record_type = T;
  using member_type = M;
  using kind = K;
  static_assert(std::is_same_v<typename K::value_type, M>,
                "the field's kind must read and write the member's type");

  std::string_view key;
  M T::*member;
  Presence presence;
  D fallback{};
  bool omit_none = false;

  // The writers leave the key out when the (optional) member holds none.
  constexpr Field omit_when_none() const {
    Field f = *this;
    f.omit_none = true;
    return f;
  }

  void assign_default(T& record) const {
    if constexpr (std::is_same_v<D, NoDefault>) {
      record.*member = M{};
    } else if constexpr (std::is_invocable_v<const D&>) {
      record.*member = fallback();
    } else {
      record.*member = M(fallback);
    }
  }

  bool omitted(const T& record) const {
    if constexpr (requires { record.*member == std::nullopt; }) {
      return omit_none && !(record.*member).has_value();
    } else {
      return false;
    }
  }
};

template <class K, class Default>
using kind_or = std::conditional_t<std::is_void_v<K>, Default, K>;

// A key that must be present. K names the member's kind when its type's default kind
// is not the one meant (json::Usize for a std::size_t, a custom kind).
template <class K = void, class T, class M>
constexpr auto required(std::string_view key, M T::*member) {
  return Field<T, M, kind_or<K, Kind<M>>>{key, member, Presence::kRequired};
}

// A std::optional member: absent or null gives none. K names the inner value's kind.
template <class K = void, class T, class M>
constexpr auto optional(std::string_view key, M T::*member) {
  using Inner = typename M::value_type;
  return Field<T, M, OptionalOf<kind_or<K, Kind<Inner>>>>{key, member, Presence::kOptional};
}

// A key that takes a default when absent: M{}, a value, or a callable returning one.
// null is still refused unless the kind is optional.
template <class K = void, class T, class M, class D = NoDefault>
constexpr auto defaulted(std::string_view key, M T::*member, D fallback = {}) {
  return Field<T, M, kind_or<K, Kind<M>>, D>{key, member, Presence::kDefaulted, fallback};
}

// ---- Records

template <class T>
struct RecordForm;

template <class T>
concept Record = requires {
  RecordForm<T>::name;
  RecordForm<T>::fields;
};

template <class T>
struct RecordKind {
  using value_type = T;
  using Form = RecordForm<T>;
  static constexpr std::size_t kFields =
      std::tuple_size_v<std::remove_cvref_t<decltype(Form::fields)>>;

  // "struct {name}", or "struct variant {name}" for the fields of an enumeration's
  // variant (its form says `static constexpr bool variant = true;`, name "Enum::Variant").
  static constexpr bool kVariant = [] {
    if constexpr (requires { Form::variant; }) {
      return Form::variant;
    } else {
      return false;
    }
  }();
  static std::string expecting() { return struct_expecting(Form::name, kVariant); }
  static std::string positional() { return positional_expecting(Form::name, kFields, kVariant); }

  template <bool S>
  static Status read(const BasicValue<S>& v, T& out) {
    if (v.is_object()) return read_members<S>(v.as_object(), out);
    if (v.is_array()) return read_elements<S>(v.as_array(), out);
    return Error{invalid_type(describe(v), expecting())};
  }

  static Status read(TextReader& r, T& out) {
    int c = r.peek_ws();
    if (c == '{') return read_object_text(r, out);
    if (c == '[') return read_array_text(r, out);
    return r.invalid_type_here(expecting());
  }

  static void write(std::string& out, const T& v) {
    out += '{';
    write_fields(out, v, /*first=*/true);
    out += '}';
  }

  // The members without braces, each preceded by a comma unless `first`.
  static void write_fields(std::string& out, const T& v, bool first) {
    std::apply(
        [&](const auto&... f) {
          (
              [&] {
                if (f.omitted(v)) return;
                if (!first) out += ',';
                first = false;
                write_string(out, f.key);
                out += ':';
                kind_of<decltype(f)>::write(out, v.*f.member);
              }(),
              ...);
        },
        Form::fields);
  }

  static Value to_value(const T& v) { return Value(build_members(v)); }

  // The members as (key, value) pairs in declaration order.
  static Value::Object build_members(const T& v) {
    Value::Object members;
    members.reserve(kFields + 1);
    std::apply(
        [&](const auto&... f) {
          ((f.omitted(v) ? void()
                         : void(members.push_back(
                               {std::string(f.key), kind_of<decltype(f)>::to_value(v.*f.member)}))),
           ...);
        },
        Form::fields);
    return members;
  }

  // The object form over a tree's members (sorted, or in text order with repeats).
  template <bool S>
  static Status read_members(const typename BasicValue<S>::Object& members, T& out) {
    std::array<bool, kFields> seen{};
    for (const auto& m : members) {
      int i = find(m.key);
      if (i < 0) continue;
      if (seen[i]) return Error{duplicate_field(m.key)};  // a buffered tree only
      seen[i] = true;
      VX_CHECK(with_field(
          i, [&](const auto& f) { return read_as<kind_of<decltype(f)>>(m.value, out.*f.member); }));
    }
    return complete(seen, out);
  }

  // The positional form over a tree's elements.
  template <bool S>
  static Status read_elements(const typename BasicValue<S>::Array& elements, T& out) {
    VX_CHECK(each_field([&](const auto& f, std::size_t i) -> Status {
      if (i < elements.size()) return read_as<kind_of<decltype(f)>>(elements[i], out.*f.member);
      if (f.presence == Presence::kDefaulted) {
        f.assign_default(out);
        return {};
      }
      return Error{invalid_length(i, positional())};
    }));
    if (elements.size() > kFields) {
      if constexpr (S) {
        return Error{invalid_length(elements.size(), "fewer elements in array")};
      } else {
        return Error{invalid_length(elements.size(), elements_in_sequence(kFields))};
      }
    }
    return check(out);
  }

 private:
  template <class F>
  using kind_of = typename std::remove_cvref_t<F>::kind;

  static int find(std::string_view key) {
    int found = -1;
    int i = 0;
    std::apply([&](const auto&... f) { ((found < 0 && f.key == key ? found = i : 0, ++i), ...); },
               Form::fields);
    return found;
  }

  // Calls fn(field) for the field at index i and returns its status.
  template <class Fn>
  static Status with_field(std::size_t i, Fn&& fn) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      Status st;
      (void)((I == i ? (st = fn(std::get<I>(Form::fields)), true) : false) || ...);
      return st;
    }
    (std::make_index_sequence<kFields>{});
  }

  // Calls fn(field, index) for every field in declaration order until one fails.
  template <class Fn>
  static Status each_field(Fn&& fn) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      Status st;
      (void)(((st = fn(std::get<I>(Form::fields), I)).ok()) && ...);
      return st;
    }
    (std::make_index_sequence<kFields>{});
  }

  static Status check(const T& out) {
    if constexpr (requires { Form::check(out); }) {
      return Form::check(out);
    } else {
      return {};
    }
  }

  // After the object: absent keys in declaration order, then the record's own checks.
  static Status complete(const std::array<bool, kFields>& seen, T& out) {
    VX_CHECK(each_field([&](const auto& f, std::size_t i) -> Status {
      if (seen[i]) return {};
      if (f.presence == Presence::kRequired) return Error{missing_field(f.key)};
      f.assign_default(out);
      return {};
    }));
    return check(out);
  }

  static Status read_object_text(TextReader& r, T& out) {
    std::array<bool, kFields> seen{};
    VX_CHECK(r.read_members([&](std::string& key) -> Status {
      int i = find(key);
      if (i < 0) {
        VX_CHECK(r.object_colon());
        return r.skip_value();
      }
      if (seen[i]) return r.error_here(duplicate_field(key));
      seen[i] = true;
      VX_CHECK(r.object_colon());
      return with_field(
          i, [&](const auto& f) { return read_as<kind_of<decltype(f)>>(r, out.*f.member); });
    }));
    auto st = complete(seen, out);
    if (!st) return r.error_here(st.error().message);
    return {};
  }

  static Status read_array_text(TextReader& r, T& out) {
    VX_CHECK(r.enter());
    r.bump();
    bool first = true;
    bool ended = false;
    VX_CHECK(each_field([&](const auto& f, std::size_t i) -> Status {
      if (!ended) {
        bool more;
        VX_CHECK(r.next_element(first, more));
        ended = !more;
      }
      if (!ended) return read_as<kind_of<decltype(f)>>(r, out.*f.member);
      if (f.presence == Presence::kDefaulted) {
        f.assign_default(out);
        return {};
      }
      VX_CHECK(r.end_array());
      return r.error_here(invalid_length(i, positional()));
    }));
    VX_CHECK(r.end_array());  // extra elements: trailing characters at the first of them
    r.leave();
    auto st = check(out);
    if (!st) return r.error_here(st.error().message);
    return {};
  }
};

template <Record T>
struct Kind<T> : RecordKind<T> {};

// ---- Unit enumerations

// names: the variant names in declaration order, indexed by the enumerator's value
// (or paired with an optional `values` array). An optional `fallback` makes the
// enumeration lenient: any unknown name reads as it.
template <class E>
struct EnumForm;

template <class E>
concept Enumeration = requires {
  EnumForm<E>::names;
};

template <class E>
struct EnumKind {
  using value_type = E;
  using Form = EnumForm<E>;

  static std::span<const std::string_view> names() {
    return {Form::names.data(), Form::names.size()};
  }

  static std::string_view name_of(E e) {
    if constexpr (requires { Form::values; }) {
      for (std::size_t i = 0; i < Form::values.size(); ++i)
        if (Form::values[i] == e) return Form::names[i];
      return {};
    } else {
      const auto i = static_cast<std::size_t>(e);
      return i < Form::names.size() ? Form::names[i] : std::string_view{};
    }
  }

  // The variant named by text, exactly; none otherwise (no fallback applies).
  static std::optional<E> exactly_named(std::string_view text) {
    for (std::size_t i = 0; i < Form::names.size(); ++i) {
      if (Form::names[i] != text) continue;
      if constexpr (requires { Form::values; }) {
        return Form::values[i];
      } else {
        return static_cast<E>(i);
      }
    }
    return std::nullopt;
  }

  // The variant named by text, the fallback of a lenient enumeration, or the message.
  static Status by_name(std::string_view text, E& out) {
    if (std::optional<E> named = exactly_named(text)) {
      out = *named;
      return {};
    }
    if constexpr (requires { Form::fallback; }) {
      out = Form::fallback;
      return {};
    } else {
      return Error{unknown_variant(text, names())};
    }
  }

  // A name, or an object whose one key is the name and whose value is null (or, from a
  // buffered tree, an empty object).
  template <bool S>
  static Status read(const BasicValue<S>& v, E& out) {
    if (v.is_string()) return by_name(v.as_string(), out);
    if (!v.is_object()) return Error{invalid_type(describe(v), "string or map")};
    const auto& members = v.as_object();
    if (members.size() != 1) return Error{invalid_value("map", "map with a single key")};
    VX_CHECK(by_name(members[0].key, out));
    const auto& unit = members[0].value;
    if (unit.is_null()) return {};
    if (!S && unit.is_object() && unit.as_object().empty()) return {};
    return Error{invalid_type(describe(unit), "unit")};
  }

  static Status read(TextReader& r, E& out) {
    int c = r.peek_ws();
    std::string name;
    if (c == '"') {
      VX_CHECK(r.parse_string(name));
      auto st = by_name(name, out);
      if (!st) return r.error_here(st.error().message);
      return {};
    }
    if (c != '{') {
      if (c < 0) return r.error_peek("EOF while parsing a value");
      return r.error_peek("expected value");
    }
    VX_CHECK(r.enter());
    r.bump();
    if (r.peek_ws() != '"') return r.invalid_type_here("variant identifier");
    VX_CHECK(r.parse_string(name));
    if (auto st = by_name(name, out); !st) return r.error_here(st.error().message);
    VX_CHECK(r.object_colon());
    if (r.peek_ws() != 'n') return r.invalid_type_here("unit");
    Value null;
    VX_CHECK(r.parse_scalar(null));
    int d = r.peek_ws();
    if (d == '}') {
      r.bump();
      r.leave();
      return {};
    }
    if (d < 0) return r.error_here("EOF while parsing an object");
    return r.error_here("expected value");
  }

  static void write(std::string& out, E v) { write_string(out, name_of(v)); }
  static Value to_value(E v) { return Value(std::string(name_of(v))); }
};

template <Enumeration E>
struct Kind<E> : EnumKind<E> {};

// ---- Entry points. K defaults to the type's own kind.

template <class T, class K = Kind<T>>
Result<T> from_value(const Value& v) {
  T out{};
  VX_CHECK(read_as<K>(v, out));
  return out;
}

template <class T, class K = Kind<T>>
Result<T> from_buffered(const BufferedValue& v) {
  T out{};
  VX_CHECK(read_as<K>(v, out));
  return out;
}

// A whole document: whitespace, the value, whitespace, nothing else. Strings must be
// UTF-8, so this also reads bytes received from a service.
template <class T, class K = Kind<T>>
Result<T> from_text(std::string_view text) {
  TextReader reader(text);
  T out{};
  VX_CHECK(read_as<K>(reader, out));
  VX_CHECK(reader.finish());
  return out;
}

// A service's reply body: the same rules as text (a byte sequence inside a string that
// is not UTF-8 is "invalid unicode code point").
template <class T, class K = Kind<T>>
Result<T> from_bytes(std::string_view bytes) {
  return from_text<T, K>(bytes);
}

template <class T, class K = Kind<T>>
void write(std::string& out, const T& v) {
  K::write(out, v);
}

template <class T, class K = Kind<T>>
std::string to_text(const T& v) {
  std::string out;
  out.reserve(128);
  K::write(out, v);
  return out;
}

template <class T, class K = Kind<T>>
Value to_value(const T& v) {
  return K::to_value(v);
}

}  // namespace veltraxin::json

// Enumerations whose variants carry fields.
#include "json/variant.h"  // IWYU pragma: export
