#include "domain/fingerprint.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/sha256.h"
#include "json/writer.h"

namespace veltraxin::domain {
namespace {

// Canonical text on its way into SHA-256, handed over in slices: a runout
// tree's text runs to hundreds of megabytes and is never needed whole.
class HashedText {
 public:
  // The text written so far and not yet hashed; writers append to it.
  std::string& out() { return pending_; }
  void hash_if_full() {
    if (pending_.size() < kSlice) return;
    hash_.update(pending_);
    pending_.clear();
  }
  std::string finish() {
    hash_.update(pending_);
    pending_.clear();
    return hash_.finish_hex();
  }

 private:
  static constexpr std::size_t kSlice = std::size_t{1} << 20;
  Sha256 hash_;
  std::string pending_;
};

// The node map, ids in byte order, each node written from its own value:
// the whole tree never stands as one value.
void write_canonical_nodes(HashedText& text, const GameTree& tree) {
  const std::vector<const GameTreeEntry*> entries = entries_in_id_order(tree);
  text.out() += '{';
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) text.out() += ',';
    json::write_string(text.out(), entries[i]->first);
    text.out() += ':';
    // A value's objects hold their members in key order from the start, so
    // the node's value is canonical as built.
    json::write_value(text.out(), json::to_value(entries[i]->second));
    text.hash_if_full();
  }
  text.out() += '}';
}

// The tree's members in key order, as its record form declares them; every
// member but the node map is written from its value.
void write_canonical_tree(HashedText& text, const GameTree& tree) {
  struct Member {
    std::string_view key;
    std::function<void()> write;
  };
  std::vector<Member> members;
  auto add = [&](const auto& field) {
    if (field.omitted(tree)) return;
    if (field.key == "nodes") {
      members.push_back({field.key, [&] { write_canonical_nodes(text, tree); }});
      return;
    }
    using Kind = typename std::remove_cvref_t<decltype(field)>::kind;
    members.push_back({field.key, [&text, &tree, &field] {
                         json::write_value(text.out(),
                                           canonicalize_json(Kind::to_value(tree.*field.member)));
                       }});
  };
  std::apply([&](const auto&... field) { (add(field), ...); }, json::RecordForm<GameTree>::fields);
  std::sort(members.begin(), members.end(),
            [](const Member& a, const Member& b) { return a.key < b.key; });
  text.out() += '{';
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i) text.out() += ',';
    json::write_string(text.out(), members[i].key);
    text.out() += ':';
    members[i].write();
  }
  text.out() += '}';
}

void write_canonical_value(HashedText& text, const json::Value& value) {
  json::write_value(text.out(), canonicalize_json(value));
  text.hash_if_full();
}

}  // namespace

json::Value canonicalize_json(const json::Value& value) {
  if (value.is_array()) {
    json::Value::Array elements;
    elements.reserve(value.as_array().size());
    for (const json::Value& element : value.as_array())
      elements.push_back(canonicalize_json(element));
    return json::Value(std::move(elements));
  }
  if (value.is_object()) {
    json::Value::Object members;
    members.reserve(value.as_object().size());
    for (const auto& member : value.as_object()) {
      members.push_back({member.key, canonicalize_json(member.value)});
    }
    // The object constructor orders members by key as byte strings.
    return json::Value(std::move(members));
  }
  return value;
}

std::string hash_canonical_json(const json::Value& value) {
  return sha256_hex(json::to_text(canonicalize_json(value)));
}

std::string compute_solve_config_hash(const json::Value& config) {
  return hash_canonical_json(config);
}

Result<std::string> compute_exact_fingerprint(const SpotConfig& spot, const GameTree& tree,
                                              const PlayerRange& oop_range,
                                              const PlayerRange& ip_range) {
  // {"ranges":{"ip":...,"oop":...},"scope":...,"spot":...,"tree":...}: the
  // members in key order, as canonicalize_json would lay out the input
  // object, written straight to the hash.
  HashedText text;
  text.out() += "{\"ranges\":{\"ip\":";
  write_canonical_value(text, write_player_range_value(ip_range));
  text.out() += ",\"oop\":";
  write_canonical_value(text, write_player_range_value(oop_range));
  text.out() += "},\"scope\":";
  json::write_string(text.out(), kExactFingerprintScope);
  text.out() += ",\"spot\":";
  write_canonical_value(text, write_spot_config_value(spot));
  text.out() += ",\"tree\":";
  write_canonical_tree(text, tree);
  text.out() += '}';
  return text.finish();
}

Result<std::string> compute_family_fingerprint(const SpotConfig& spot) {
  json::Value input = json::Value::object();
  input.set("scope", json::Value(kFamilyFingerprintScope));
  input.set("spot", write_spot_config_value(spot));
  return hash_canonical_json(input);
}

}  // namespace veltraxin::domain
