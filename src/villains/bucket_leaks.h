#pragma once
// Leak findings of one bucket: a player's observed hand classes in one
// preflop scenario (and position), held against a baseline range the page
// supplies. The detector reports too many offsuit hands, premium pairs that
// never show up, and too few suited hands. Shares and normalised baseline
// weights are fractions of 1, so a deviation of 0.05 is five points.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.h"
#include "villains/villain_matrix.h"

namespace veltraxin::villains {

enum class LeakCategory : std::uint8_t {
  OverLooseOffsuit,
  OverLooseTotal,  // named for the page; no rule here produces it
  OverTightPremiumPairs,
  OverTightSuited,
  LowSample,
};

enum class LeakSeverity : std::uint8_t { Major, Minor, Suggestion, Info };

struct BucketLeak {
  LeakCategory category = LeakCategory::LowSample;
  LeakSeverity severity = LeakSeverity::Info;
  std::optional<std::string> position;
  PreflopScenario scenario = PreflopScenario::Open;
  std::uint32_t bucket_sample = 0;
  std::uint32_t total_sample = 0;
  std::map<std::string, double> metrics;  // written in ascending key order
  std::vector<std::string> contributing_combos;
  std::string baseline_source;

  bool operator==(const BucketLeak&) const = default;
};

inline constexpr std::string_view kBaselineSource = "library_prior";
inline constexpr std::uint32_t kDefaultLeakMinSample = 10;

// The findings of `matrix` against `baseline` (class label to weight; a class
// without an entry weighs 0): loose offsuit, missing premium pairs, tight
// suited, in that order, each only when it fires. A bucket below
// `min_sample` participations gives the one low-sample finding instead.
std::vector<BucketLeak> find_bucket_leaks(const VillainMatrix& matrix,
                                          const std::map<std::string, double>& baseline,
                                          std::uint32_t total_hands, std::uint32_t min_sample);

}  // namespace veltraxin::villains

template <>
struct veltraxin::json::EnumForm<veltraxin::villains::LeakCategory> {
  static constexpr std::array<std::string_view, 5> names{
      "OverLooseOffsuit", "OverLooseTotal", "OverTightPremiumPairs", "OverTightSuited",
      "LowSample"};
};

template <>
struct veltraxin::json::EnumForm<veltraxin::villains::LeakSeverity> {
  static constexpr std::array<std::string_view, 4> names{"Major", "Minor", "Suggestion", "Info"};
};

template <>
struct veltraxin::json::RecordForm<veltraxin::villains::BucketLeak> {
  using L = villains::BucketLeak;
  static constexpr std::string_view name = "BucketLeak";
  static constexpr auto fields = std::make_tuple(
      json::required("category", &L::category), json::required("severity", &L::severity),
      json::optional("position", &L::position), json::required("scenario", &L::scenario),
      json::required("bucket_sample", &L::bucket_sample),
      json::required("total_sample", &L::total_sample), json::required("metrics", &L::metrics),
      json::required("contributing_combos", &L::contributing_combos),
      json::required("baseline_source", &L::baseline_source));
};
