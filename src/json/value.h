#pragma once
// The in-memory JSON tree.
//
// A value is null, a boolean, a number held as exactly one of u64 | i64 | f64, a
// string, an array or an object. A non-negative integer is always held as u64 and
// i64 only holds negative integers, so equal integers compare equal whatever their
// C++ type was.
//
// Two flavours share one implementation:
// - `Value`: objects hold their keys in ascending byte order, each key once; a repeated
//   key keeps the later value. This is what the command layer hands to the readers and
//   what the value builder produces (written as text, its keys come out sorted).
// - `BufferedValue`: objects keep their members in text order, repeated keys included.
//   It buffers one stored object whose tag may stand anywhere among its members.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace veltraxin::json {

enum class Type : std::uint8_t { Null, Bool, U64, I64, F64, String, Array, Object };

template <bool kSorted>
class BasicValue;

template <bool kSorted>
struct BasicMember;

template <bool kSorted>
class BasicValue {
 public:
  using Array = std::vector<BasicValue>;
  using Member = BasicMember<kSorted>;
  using Object = std::vector<Member>;
  static constexpr bool sorted = kSorted;

  BasicValue() noexcept = default;
  BasicValue(std::nullptr_t) noexcept {}
  BasicValue(bool b) noexcept : data_(b) {}
  template <std::integral I>
  requires(!std::is_same_v<I, bool>) BasicValue(I i)
  noexcept {
    if constexpr (std::is_signed_v<I>) {
      if (i < 0) {
        data_ = static_cast<std::int64_t>(i);
        return;
      }
    }
    data_ = static_cast<std::uint64_t>(i);
  }
  BasicValue(double d) noexcept : data_(d) {}
  BasicValue(std::string s) noexcept : data_(std::move(s)) {}
  BasicValue(std::string_view s) : data_(std::string(s)) {}
  BasicValue(const char* s) : data_(std::string(s)) {}
  BasicValue(Array a) noexcept : data_(std::move(a)) {}
  // A sorted object sorts the members by key; of repeated keys the later one stays.
  BasicValue(Object o) : data_(std::move(o)) {
    if constexpr (kSorted) normalize(std::get<Object>(data_));
  }

  static BasicValue array() { return BasicValue(Array{}); }
  static BasicValue object() { return BasicValue(Object{}); }

  Type type() const { return static_cast<Type>(data_.index()); }
  bool is_null() const { return type() == Type::Null; }
  bool is_bool() const { return type() == Type::Bool; }
  bool is_u64() const { return type() == Type::U64; }
  bool is_i64() const { return type() == Type::I64; }
  bool is_f64() const { return type() == Type::F64; }
  bool is_integer() const { return is_u64() || is_i64(); }
  bool is_number() const { return is_u64() || is_i64() || is_f64(); }
  bool is_string() const { return type() == Type::String; }
  bool is_array() const { return type() == Type::Array; }
  bool is_object() const { return type() == Type::Object; }

  // Checked accessors: the wrong type throws std::bad_variant_access.
  bool as_bool() const { return std::get<bool>(data_); }
  std::uint64_t as_u64() const { return std::get<std::uint64_t>(data_); }
  std::int64_t as_i64() const { return std::get<std::int64_t>(data_); }
  double as_f64() const { return std::get<double>(data_); }
  // Any number as a double (integers converted).
  double as_number() const {
    switch (type()) {
      case Type::U64:
        return static_cast<double>(as_u64());
      case Type::I64:
        return static_cast<double>(as_i64());
      default:
        return as_f64();
    }
  }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  std::string& as_string() { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  // Mutable access to a sorted object's members must keep the keys sorted and unique.
  const Object& as_object() const { return std::get<Object>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // The member's value, or nullptr when absent or not an object. With repeated keys
  // (buffered only) the later one is found.
  const BasicValue* find(std::string_view key) const {
    if (!is_object()) return nullptr;
    const Object& o = as_object();
    if constexpr (kSorted) {
      auto it = lower_bound(o, key);
      return it != o.end() && it->key == key ? &it->value : nullptr;
    } else {
      for (auto it = o.rbegin(); it != o.rend(); ++it)
        if (it->key == key) return &it->value;
      return nullptr;
    }
  }
  BasicValue* find(std::string_view key) {
    return const_cast<BasicValue*>(std::as_const(*this).find(key));
  }

  // Sets a member (a null value becomes an empty object first). Sorted: inserts in key
  // order or replaces the value of an equal key, O(members); for a large object build an
  // Object and construct the value from it once. Buffered: appends.
  BasicValue& set(std::string key, BasicValue value) {
    if (is_null()) data_ = Object{};
    Object& o = as_object();
    if constexpr (kSorted) {
      auto it = lower_bound(o, key);
      if (it != o.end() && it->key == key) {
        it->value = std::move(value);
        return it->value;
      }
      return o.insert(it, Member{std::move(key), std::move(value)})->value;
    } else {
      o.push_back(Member{std::move(key), std::move(value)});
      return o.back().value;
    }
  }

  // Appends an element (a null value becomes an empty array first).
  BasicValue& push_back(BasicValue value) {
    if (is_null()) data_ = Array{};
    Array& a = as_array();
    a.push_back(std::move(value));
    return a.back();
  }

  bool operator==(const BasicValue& other) const { return data_ == other.data_; }

  // Sorts members by key and drops every member whose key appears again later.
  static void normalize(Object& o) {
    std::stable_sort(o.begin(), o.end(),
                     [](const Member& a, const Member& b) { return a.key < b.key; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < o.size(); ++i) {
      if (i + 1 < o.size() && o[i + 1].key == o[i].key) continue;
      if (kept != i) o[kept] = std::move(o[i]);
      ++kept;
    }
    o.erase(o.begin() + static_cast<std::ptrdiff_t>(kept), o.end());
  }

 private:
  static auto lower_bound(const Object& o, std::string_view key) {
    return std::lower_bound(o.begin(), o.end(), key,
                            [](const Member& m, std::string_view k) { return m.key < k; });
  }
  static auto lower_bound(Object& o, std::string_view key) {
    return std::lower_bound(o.begin(), o.end(), key,
                            [](const Member& m, std::string_view k) { return m.key < k; });
  }

  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array,
               Object>
      data_;
};

template <bool kSorted>
struct BasicMember {
  std::string key;
  BasicValue<kSorted> value;

  bool operator==(const BasicMember&) const = default;
};

using Value = BasicValue<true>;
using BufferedValue = BasicValue<false>;

// A buffered tree as a sorted value: repeated keys keep the later value.
Value to_sorted(const BufferedValue& v);
// A sorted value as a buffered tree (members in key order).
BufferedValue to_buffered(const Value& v);

}  // namespace veltraxin::json
