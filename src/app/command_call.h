#pragma once
// One call as a command wrapper sees it: its name, its arguments, the shared
// state objects and the application handle, with the one rule by which every
// argument is fetched and decoded:
//   1. a call that carries raw bytes has no arguments to read;
//   2. the key must be present in the argument object (an optional argument
//      may be absent, and null counts as absent for it);
//   3. the value is read by its kind's JSON reader;
// and the first failure rejects the call with
//   "invalid args `K` for command `C`: <reason>".

#include "app/call.h"
#include "app/startup.h"
#include "core/events.h"
#include "core/result.h"
#include "json/kinds.h"
#include "json/messages.h"
#include "json/value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltraxin::app {

class CommandCall {
 public:
  // `arguments` is the parsed argument object, or null for a bytes payload.
  CommandCall(std::string_view name, bool bytes_payload, const json::Value& arguments,
              const SharedState& state, const AppHandle& app)
      : name_(name),
        bytes_payload_(bytes_payload),
        arguments_(arguments),
        state_(state),
        app_(app) {}

  std::string_view name() const { return name_; }
  const SharedState& state() const { return state_; }
  const AppHandle& app() const { return app_; }

  // A required argument of kind `K` (the default kind of `T` unless named).
  template <class T, class K = json::Kind<T>>
  Result<T> arg(std::string_view key) const {
    VX_TRY(const json::Value* value, fetch(key));
    T out{};
    if (auto read = json::read_as<K>(*value, out); !read) return invalid(key, read.error().message);
    return out;
  }

  // An optional argument: an absent key and null both give none.
  template <class T, class K = json::Kind<T>>
  Result<std::optional<T>> optional_arg(std::string_view key) const {
    if (bytes_payload_) return invalid(key, bytes_reason(key));
    const json::Value* value = arguments_.find(key);
    if (!value || value->is_null()) return std::optional<T>{};
    T out{};
    if (auto read = json::read_as<K>(*value, out); !read) return invalid(key, read.error().message);
    return std::optional<T>(std::move(out));
  }

  // The value under `key` whatever its kind, null included; only absence fails.
  Result<json::Value> any_arg(std::string_view key) const {
    VX_TRY(const json::Value* value, fetch(key));
    return *value;
  }

  // A shared state object; an error when the shell has none registered.
  template <class T>
  Result<std::reference_wrapper<T>> need(const std::shared_ptr<T>& object,
                                         std::string_view type) const {
    if (!object) {
      return Error{"state not managed for command " + std::string(name_) + ": " +
                   std::string(type)};
    }
    return std::ref(*object);
  }

  // The argument failure for `key` with `reason`, for readers of a wrapper's own.
  Error invalid(std::string_view key, std::string_view reason) const {
    return Error{json::invalid_args(name_, key, reason)};
  }

 private:
  Result<const json::Value*> fetch(std::string_view key) const {
    if (bytes_payload_) return invalid(key, bytes_reason(key));
    const json::Value* value = arguments_.find(key);
    if (!value) return invalid(key, json::missing_required_key(name_, key));
    return value;
  }

  std::string bytes_reason(std::string_view key) const {
    return "command " + std::string(name_) + " expected a value for key " + std::string(key) +
           " but the IPC call used a bytes payload";
  }

  std::string_view name_;
  bool bytes_payload_;
  const json::Value& arguments_;
  const SharedState& state_;
  const AppHandle& app_;
};

// A result in its JSON form, by its kind's writer.
template <class T, class K = json::Kind<T>>
std::string write_json(const T& value) {
  std::string out;
  K::write(out, value);
  return out;
}

// A list result: each item written by `write`, in list order.
template <class T, class Write>
std::string json_array(const std::vector<T>& items, Write write) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += write(items[i]);
  }
  out += ']';
  return out;
}

// The answer of a body that only reports success.
inline std::string json_null() {
  return "null";
}

}  // namespace veltraxin::app
