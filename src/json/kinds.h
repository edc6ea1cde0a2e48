#pragma once
// Value kinds: how one C++ value is read from a tree, a buffered tree or text, written
// as text and built as a tree. json::Kind<T> names the default kind of a C++ type;
// composite kinds (ListOf, MapOf, OptionalOf) take their element's kind, so a list of
// sizes is ListOf<Usize>.
//
// A kind K is a struct with
//   using value_type = T;
//   static Status read(const Value& v, T& out);            // required
//   static Status read(const BufferedValue& v, T& out);    // optional: else via a Value
//   static Status read(TextReader& r, T& out);             // optional: else via a Value
//   static void write(std::string& out, const T& v);       // compact text
//   static Value to_value(const T& v);                     // tree, keys sorted
// A read assigns the whole of `out` or fails with one message (no position: the text
// reader adds it).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "json/messages.h"
#include "json/text_reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace veltraxin::json {

// The default kind of a C++ type. Specialise it for a type with a form of its own (a
// card written as "As", say); records and enumerations get theirs from RecordForm and
// EnumForm (record.h).
template <class T>
struct Kind;

// ---- Dispatch, with the fallbacks for kinds that only read a Value.

template <class K>
concept ReadsText = requires(TextReader& r, typename K::value_type& out) {
  { K::read(r, out) } -> std::same_as<Status>;
};
template <class K>
concept ReadsBuffered = requires(const BufferedValue& v, typename K::value_type& out) {
  { K::read(v, out) } -> std::same_as<Status>;
};

template <class K>
Status read_as(const Value& v, typename K::value_type& out) {
  return K::read(v, out);
}

template <class K>
Status read_as(const BufferedValue& v, typename K::value_type& out) {
  if constexpr (ReadsBuffered<K>) {
    return K::read(v, out);
  } else {
    return K::read(to_sorted(v), out);
  }
}

template <class K>
Status read_as(TextReader& r, typename K::value_type& out) {
  if constexpr (ReadsText<K>) {
    return K::read(r, out);
  } else {
    Value v;
    VX_CHECK(r.parse_value(v));
    auto st = K::read(v, out);
    if (!st) return r.error_here(st.error().message);
    return {};
  }
}

// A scalar kind read from text: the token is taken as a Value and judged by the tree
// reader; a refusal points just past the token (before a refused array or object).
template <class K>
Status read_scalar_text(TextReader& r, typename K::value_type& out) {
  Value v;
  VX_CHECK(r.parse_scalar(v));
  auto st = K::read(v, out);
  if (!st) return r.error_here(st.error().message);
  return {};
}

// Room reserved for a list before its elements arrive: never more than 1 MiB, whatever
// count the input announces.
template <class E>
std::size_t cautious_reserve(std::size_t announced) {
  constexpr std::size_t kCap = (std::size_t{1} << 20) / (sizeof(E) ? sizeof(E) : 1);
  return announced < kCap ? announced : kCap;
}

// ---- Scalars

struct BoolKind {
  using value_type = bool;
  static constexpr std::string_view expecting = "a boolean";
  template <bool S>
  static Status read(const BasicValue<S>& v, bool& out) {
    if (!v.is_bool()) return Error{invalid_type(describe(v), expecting)};
    out = v.as_bool();
    return {};
  }
  static Status read(TextReader& r, bool& out) { return read_scalar_text<BoolKind>(r, out); }
  static void write(std::string& out, bool v) { out += v ? "true" : "false"; }
  static Value to_value(bool v) { return Value(v); }
};

struct StringKind {
  using value_type = std::string;
  static constexpr std::string_view expecting = "a string";
  template <bool S>
  static Status read(const BasicValue<S>& v, std::string& out) {
    if (!v.is_string()) return Error{invalid_type(describe(v), expecting)};
    out = v.as_string();
    return {};
  }
  static Status read(TextReader& r, std::string& out) {
    if (r.peek_ws() == '"') return r.parse_string(out);
    return read_scalar_text<StringKind>(r, out);
  }
  static void write(std::string& out, const std::string& v) { write_string(out, v); }
  static Value to_value(const std::string& v) { return Value(v); }
};

// Any number; integers are converted. Non-finite values are written as null.
struct F64Kind {
  using value_type = double;
  static constexpr std::string_view expecting = "f64";
  template <bool S>
  static Status read(const BasicValue<S>& v, double& out) {
    if (!v.is_number()) return Error{invalid_type(describe(v), expecting)};
    out = v.as_number();
    return {};
  }
  static Status read(TextReader& r, double& out) { return read_scalar_text<F64Kind>(r, out); }
  static void write(std::string& out, double v) { write_f64(out, v); }
  static Value to_value(double v) { return std::isfinite(v) ? Value(v) : Value(); }
};

// An integer within I's range; a float (even 2.0) is refused as a kind, an integer out
// of range as a value. Name::value is the kind's name in messages ("u32").
template <class I, class Name>
struct IntegerKind {
  using value_type = I;
  static constexpr std::string_view expecting = Name::value;
  template <bool S>
  static Status read(const BasicValue<S>& v, I& out) {
    if (v.is_u64()) {
      std::uint64_t u = v.as_u64();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
        return Error{invalid_value(describe(v), expecting)};
      out = static_cast<I>(u);
      return {};
    }
    if (v.is_i64()) {
      std::int64_t i = v.as_i64();  // always negative
      if constexpr (std::is_unsigned_v<I>) {
        return Error{invalid_value(describe(v), expecting)};
      } else {
        if (i < static_cast<std::int64_t>(std::numeric_limits<I>::min()))
          return Error{invalid_value(describe(v), expecting)};
        out = static_cast<I>(i);
        return {};
      }
    }
    return Error{invalid_type(describe(v), expecting)};
  }
  static Status read(TextReader& r, I& out) { return read_scalar_text<IntegerKind>(r, out); }
  static void write(std::string& out, I v) {
    if constexpr (std::is_signed_v<I>) {
      write_i64(out, v);
    } else {
      write_u64(out, v);
    }
  }
  static Value to_value(I v) { return Value(v); }
};

namespace kind_names {
struct U8 {
  static constexpr std::string_view value = "u8";
};
struct U16 {
  static constexpr std::string_view value = "u16";
};
struct U32 {
  static constexpr std::string_view value = "u32";
};
struct U64 {
  static constexpr std::string_view value = "u64";
};
struct Usize {
  static constexpr std::string_view value = "usize";
};
struct I8 {
  static constexpr std::string_view value = "i8";
};
struct I16 {
  static constexpr std::string_view value = "i16";
};
struct I32 {
  static constexpr std::string_view value = "i32";
};
struct I64 {
  static constexpr std::string_view value = "i64";
};
}  // namespace kind_names

// std::size_t and std::uint64_t are one C++ type, so the machine-word kind ("usize" in
// messages) is chosen by naming it: json::required<json::Usize>("count", &T::count).
struct Usize : IntegerKind<std::uint64_t, kind_names::Usize> {};

// Any JSON value, kept as a tree (nesting limited when read from text).
struct ValueKind {
  using value_type = Value;
  static Status read(const Value& v, Value& out) {
    out = v;
    return {};
  }
  static Status read(const BufferedValue& v, Value& out) {
    out = to_sorted(v);
    return {};
  }
  static Status read(TextReader& r, Value& out) { return r.parse_value(out); }
  static void write(std::string& out, const Value& v) { write_value(out, v); }
  static Value to_value(const Value& v) { return v; }
};

// ---- Composites

// optional X: null (or, in a record, absence) is none.
template <class EK>
struct OptionalOf {
  using value_type = std::optional<typename EK::value_type>;
  template <bool S>
  static Status read(const BasicValue<S>& v, value_type& out) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    out.emplace();
    return read_as<EK>(v, *out);
  }
  static Status read(TextReader& r, value_type& out) {
    if (r.peek_ws() == 'n') {
      Value null;
      VX_CHECK(r.parse_scalar(null));
      out.reset();
      return {};
    }
    out.emplace();
    return read_as<EK>(r, *out);
  }
  static void write(std::string& out, const value_type& v) {
    if (v) {
      EK::write(out, *v);
    } else {
      out += "null";
    }
  }
  static Value to_value(const value_type& v) { return v ? EK::to_value(*v) : Value(); }
};

// list of X: an array, each element read as X.
template <class EK>
struct ListOf {
  using element_type = typename EK::value_type;
  using value_type = std::vector<element_type>;
  static constexpr std::string_view expecting = "a sequence";

  template <bool S>
  static Status read(const BasicValue<S>& v, value_type& out) {
    if (!v.is_array()) return Error{invalid_type(describe(v), expecting)};
    const auto& elements = v.as_array();
    out.clear();
    out.reserve(cautious_reserve<element_type>(elements.size()));
    for (const auto& e : elements) {
      element_type element{};
      VX_CHECK(read_as<EK>(e, element));
      out.push_back(std::move(element));
    }
    return {};
  }
  static Status read(TextReader& r, value_type& out) {
    if (r.peek_ws() != '[') return r.invalid_type_here(expecting);
    out.clear();
    return r.read_elements([&]() -> Status {
      element_type element{};
      VX_CHECK(read_as<EK>(r, element));
      out.push_back(std::move(element));
      return {};
    });
  }
  static void write(std::string& out, const value_type& v) {
    out += '[';
    bool first = true;
    for (const auto& e : v) {
      if (!first) out += ',';
      first = false;
      EK::write(out, e);
    }
    out += ']';
  }
  static Value to_value(const value_type& v) {
    Value::Array elements;
    elements.reserve(v.size());
    for (const auto& e : v) elements.push_back(EK::to_value(e));
    return Value(std::move(elements));
  }
};

// map from string to X: an object; a repeated key keeps the later value. Written with
// the keys in ascending byte order whatever the container (a hash map is sorted first).
template <class EK, class MapT = std::map<std::string, typename EK::value_type>>
struct MapOf {
  using mapped_type = typename EK::value_type;
  using value_type = MapT;
  static constexpr std::string_view expecting = "a map";
  static constexpr bool kOrdered =
      std::is_same_v<MapT, std::map<std::string, mapped_type>> ||
      std::is_same_v<MapT, std::map<std::string, mapped_type, std::less<>>>;

  template <bool S>
  static Status read(const BasicValue<S>& v, value_type& out) {
    if (!v.is_object()) return Error{invalid_type(describe(v), expecting)};
    out.clear();
    for (const auto& m : v.as_object()) {
      mapped_type value{};
      VX_CHECK(read_as<EK>(m.value, value));
      out.insert_or_assign(m.key, std::move(value));
    }
    return {};
  }
  static Status read(TextReader& r, value_type& out) {
    if (r.peek_ws() != '{') return r.invalid_type_here(expecting);
    out.clear();
    return r.read_members([&](std::string& key) -> Status {
      VX_CHECK(r.object_colon());
      mapped_type value{};
      VX_CHECK(read_as<EK>(r, value));
      out.insert_or_assign(std::move(key), std::move(value));
      return {};
    });
  }
  static void write(std::string& out, const value_type& v) {
    out += '{';
    bool first = true;
    for_each_sorted(v, [&](const std::string& key, const mapped_type& value) {
      if (!first) out += ',';
      first = false;
      write_string(out, key);
      out += ':';
      EK::write(out, value);
    });
    out += '}';
  }
  static Value to_value(const value_type& v) {
    Value::Object members;
    members.reserve(v.size());
    for_each_sorted(v, [&](const std::string& key, const mapped_type& value) {
      members.push_back({key, EK::to_value(value)});
    });
    return Value(std::move(members));
  }

 private:
  template <class F>
  static void for_each_sorted(const value_type& v, F&& f) {
    if constexpr (kOrdered) {
      for (const auto& [key, value] : v) f(key, value);
    } else {
      std::vector<const typename value_type::value_type*> entries;
      entries.reserve(v.size());
      for (const auto& entry : v) entries.push_back(&entry);
      std::sort(entries.begin(), entries.end(),
                [](const auto* a, const auto* b) { return a->first < b->first; });
      for (const auto* entry : entries) f(entry->first, entry->second);
    }
  }
};

// ---- Default kinds of the standard types

template <>
struct Kind<bool> : BoolKind {};
template <>
struct Kind<std::string> : StringKind {};
template <>
struct Kind<double> : F64Kind {};
template <>
struct Kind<std::uint8_t> : IntegerKind<std::uint8_t, kind_names::U8> {};
template <>
struct Kind<std::uint16_t> : IntegerKind<std::uint16_t, kind_names::U16> {};
template <>
struct Kind<std::uint32_t> : IntegerKind<std::uint32_t, kind_names::U32> {};
template <>
struct Kind<std::uint64_t> : IntegerKind<std::uint64_t, kind_names::U64> {};
template <>
struct Kind<std::int8_t> : IntegerKind<std::int8_t, kind_names::I8> {};
template <>
struct Kind<std::int16_t> : IntegerKind<std::int16_t, kind_names::I16> {};
template <>
struct Kind<std::int32_t> : IntegerKind<std::int32_t, kind_names::I32> {};
template <>
struct Kind<std::int64_t> : IntegerKind<std::int64_t, kind_names::I64> {};
template <>
struct Kind<Value> : ValueKind {};
template <class T>
struct Kind<std::optional<T>> : OptionalOf<Kind<T>> {};
template <class T>
struct Kind<std::vector<T>> : ListOf<Kind<T>> {};
template <class T>
struct Kind<std::map<std::string, T>> : MapOf<Kind<T>> {};
template <class T>
struct Kind<std::unordered_map<std::string, T>>
    : MapOf<Kind<T>, std::unordered_map<std::string, T>> {};

}  // namespace veltraxin::json
