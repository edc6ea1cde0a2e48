#pragma once
// The complete input of one postflop solve, and the tournament context that
// turns its terminal payoffs into ICM utilities.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "domain/game_tree.h"
#include "domain/range.h"
#include "domain/spot.h"
#include "domain/string_enum_kind.h"
#include "json/record.h"

namespace veltraxin::solver {

// The engine's regret and strategy-sum update rule. Read leniently: any text
// other than the other four names is LinearCFR.
enum class CfrVariant : std::uint8_t {
  CFRPlus = 0,
  LinearCFR = 1,
  LCFR = 2,
  DCFR = 3,
  Experimental = 4,
};

// Preset DCFR exponents. Read leniently: any text other than "Standard" and
// "Conservative" is Tuned.
enum class DcfrProfile : std::uint8_t { Standard = 0, Tuned = 1, Conservative = 2 };

std::string_view cfr_variant_name(CfrVariant variant);
CfrVariant cfr_variant_from_name(std::string_view name);
std::string_view dcfr_profile_name(DcfrProfile profile);
DcfrProfile dcfr_profile_from_name(std::string_view name);

struct DcfrExponents {
  double alpha = 0.0;
  double gamma = 0.0;
};
// Standard (1.5, 2), Tuned (1, 2), Conservative (0.5, 1).
DcfrExponents dcfr_profile_exponents(DcfrProfile profile);

struct SolveConfig {
  std::uint64_t max_iterations = 0;
  double convergence_threshold = 0.0;
  domain::GameTree tree;
  // Out of position first, then in position.
  std::array<domain::PlayerRange, 2> ranges;
  domain::SpotConfig spot;
  bool use_cfr_plus = false;  // shown in the worker's start-up log only
  bool linear_weighting = false;
  double discount_factor = 0.0;  // carried, read by nothing
  CfrVariant cfr_variant = CfrVariant::LinearCFR;
  double discount_alpha = 1.0;
  double discount_beta = 0.0;  // carried, read by nothing
  double discount_gamma = 2.0;
  bool solve_turn = false;
  bool solve_river = false;
  std::optional<std::uint64_t> max_runout_cards;
  std::optional<std::uint64_t> runout_sampling_seed;
  std::optional<DcfrProfile> dcfr_profile;
  double positive_regret_discount = 0.0;
  double negative_regret_discount = 0.0;  // carried, read by nothing
  double average_strategy_discount = 0.0;
  bool pruning_enabled = false;
  std::uint64_t pruning_min_iterations = 50;
  double pruning_regret_epsilon = 0.0001;
  std::uint64_t pruning_reactivate_every = 50;

  bool operator==(const SolveConfig&) const = default;
};

// The DCFR exponents a configuration runs with: its profile's, or the custom
// discount_alpha and discount_gamma when it has none.
DcfrExponents dcfr_exponents(const SolveConfig& config);

// The tournament around a postflop spot: every remaining player's stack, the
// prizes, and which entries of `stacks` are the spot's two players.
struct IcmSolveContext {
  std::vector<std::uint64_t> stacks;
  std::vector<double> payouts;
  std::uint64_t oop_index = 0;
  std::uint64_t ip_index = 0;

  bool operator==(const IcmSolveContext&) const = default;
};

// Refuses a context the ICM utility cannot use: no stacks, a seat index that
// is not a position in `stacks`, or both players on the same seat.
Status check_icm_solve_context(const IcmSolveContext& context);

}  // namespace veltraxin::solver

namespace veltraxin::json {

// Lenient, from a JSON string only: any other text is LinearCFR.
template <>
struct EnumForm<solver::CfrVariant> {
  static constexpr std::array<std::string_view, 5> names{"CFRPlus", "LinearCFR", "LCFR", "DCFR",
                                                         "Experimental"};
  static constexpr auto fallback = solver::CfrVariant::LinearCFR;
};
template <>
struct Kind<solver::CfrVariant> : domain::StringEnumKind<solver::CfrVariant> {};

// Lenient, from a JSON string only: any other text is Tuned.
template <>
struct EnumForm<solver::DcfrProfile> {
  static constexpr std::array<std::string_view, 3> names{"Standard", "Tuned", "Conservative"};
  static constexpr auto fallback = solver::DcfrProfile::Tuned;
};
template <>
struct Kind<solver::DcfrProfile> : domain::StringEnumKind<solver::DcfrProfile> {};

template <>
struct RecordForm<solver::IcmSolveContext> {
  using C = solver::IcmSolveContext;
  static constexpr std::string_view name = "IcmSolveContext";
  static constexpr auto fields = std::make_tuple(
      required("stacks", &C::stacks), required("payouts", &C::payouts),
      required<Usize>("oop_index", &C::oop_index), required<Usize>("ip_index", &C::ip_index));
};

}  // namespace veltraxin::json
