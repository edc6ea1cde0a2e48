#pragma once
// The records of an opponent as the page sees them: the stored villain row,
// its statistics snapshot, the profile that joins both, one line of the
// villain list and the filter that selects it, and the hero's own aliases.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "json/record.h"

namespace veltraxin::villains {

// One `villains` row: a player met at a room, keyed by room tag and alias.
struct VillainProfile {
  std::int64_t id = 0;
  std::string site;  // room tag: "pokerstars", "winamax" or "unknown"
  std::string alias;
  Timestamp first_seen{};
  Timestamp last_seen{};
  std::uint32_t hands_observed = 0;  // sightings recorded on import
  bool is_anonymous = false;         // the pooled alias of unnamed players

  bool operator==(const VillainProfile&) const = default;
};

// Tendency rates shrunk towards population priors; none where the villain
// never had the opportunity. The two breakdowns are JSON texts kept as they
// are stored.
struct VillainStats {
  std::int64_t villain_id = 0;
  Timestamp updated_at{};
  std::uint32_t sample_size = 0;
  std::optional<double> vpip;
  std::optional<double> pfr;
  std::optional<double> three_bet;
  std::optional<double> fold_to_3bet;
  std::optional<double> cbet_flop;
  std::optional<double> fold_to_cbet;
  std::optional<double> aggression_factor;
  std::optional<std::string> by_position_json;
  std::optional<std::string> by_format_json;

  bool operator==(const VillainStats&) const = default;
};

// Below this many hands the statistics are shown as too thin to trust.
inline constexpr std::uint32_t kSufficientSample = 30;

struct VillainProfileDetail {
  VillainProfile villain;
  std::optional<VillainStats> stats;
  bool stats_insufficient = true;

  bool operator==(const VillainProfileDetail&) const = default;
};

VillainProfileDetail make_profile_detail(VillainProfile villain,
                                         std::optional<VillainStats> stats);

struct VillainSummary {
  std::int64_t id = 0;
  std::string site;
  std::string alias;
  std::uint32_t hands_observed = 0;
  bool is_anonymous = false;
  Timestamp last_seen{};

  bool operator==(const VillainSummary&) const = default;
};

struct HeroAlias {
  std::string alias;
  std::uint32_t hand_count = 0;

  bool operator==(const HeroAlias&) const = default;
};

// The villain list's filter; every field may be left out.
struct VillainFilter {
  std::optional<std::string> site;
  std::optional<std::string> alias_contains;  // letter case ignored
  std::optional<std::uint32_t> min_hands;
  std::optional<bool> include_anonymous;  // none keeps anonymous villains
  std::optional<std::uint32_t> limit;     // capped at 5000

  bool operator==(const VillainFilter&) const = default;
};

}  // namespace veltraxin::villains

template <>
struct veltraxin::json::RecordForm<veltraxin::villains::VillainProfile> {
  using V = villains::VillainProfile;
  static constexpr std::string_view name = "VillainProfile";
  static constexpr auto fields = std::make_tuple(
      json::required("id", &V::id), json::required("site", &V::site),
      json::required("alias", &V::alias), json::required("first_seen", &V::first_seen),
      json::required("last_seen", &V::last_seen),
      json::required("hands_observed", &V::hands_observed),
      json::required("is_anonymous", &V::is_anonymous));
};

template <>
struct veltraxin::json::RecordForm<veltraxin::villains::VillainStats> {
  using S = villains::VillainStats;
  static constexpr std::string_view name = "VillainStats";
  static constexpr auto fields = std::make_tuple(
      json::required("villain_id", &S::villain_id), json::required("updated_at", &S::updated_at),
      json::required("sample_size", &S::sample_size), json::optional("vpip", &S::vpip),
      json::optional("pfr", &S::pfr), json::optional("three_bet", &S::three_bet),
      json::optional("fold_to_3bet", &S::fold_to_3bet),
      json::optional("cbet_flop", &S::cbet_flop), json::optional("fold_to_cbet", &S::fold_to_cbet),
      json::optional("aggression_factor", &S::aggression_factor),
      json::optional("by_position_json", &S::by_position_json),
      json::optional("by_format_json", &S::by_format_json));
};

template <>
struct veltraxin::json::RecordForm<veltraxin::villains::VillainProfileDetail> {
  using D = villains::VillainProfileDetail;
  static constexpr std::string_view name = "VillainProfileDetail";
  static constexpr auto fields = std::make_tuple(
      json::required("villain", &D::villain), json::optional("stats", &D::stats),
      json::required("stats_insufficient", &D::stats_insufficient));
};

template <>
struct veltraxin::json::RecordForm<veltraxin::villains::VillainSummary> {
  using V = villains::VillainSummary;
  static constexpr std::string_view name = "VillainSummary";
  static constexpr auto fields = std::make_tuple(
      json::required("id", &V::id), json::required("site", &V::site),
      json::required("alias", &V::alias), json::required("hands_observed", &V::hands_observed),
      json::required("is_anonymous", &V::is_anonymous),
      json::required("last_seen", &V::last_seen));
};

template <>
struct veltraxin::json::RecordForm<veltraxin::villains::HeroAlias> {
  using H = villains::HeroAlias;
  static constexpr std::string_view name = "HeroAlias";
  static constexpr auto fields = std::make_tuple(json::required("alias", &H::alias),
                                                 json::required("hand_count", &H::hand_count));
};

template <>
struct veltraxin::json::RecordForm<veltraxin::villains::VillainFilter> {
  using F = villains::VillainFilter;
  static constexpr std::string_view name = "VillainFilter";
  static constexpr auto fields = std::make_tuple(
      json::optional("site", &F::site), json::optional("alias_contains", &F::alias_contains),
      json::optional("min_hands", &F::min_hands),
      json::optional("include_anonymous", &F::include_anonymous),
      json::optional("limit", &F::limit));
};
