#pragma once
// The complete input of one postflop solve, and the tournament context that
// turns its terminal payoffs into ICM utilities.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

// Compact JSON text with all 24 keys (the stored form).
std::string write_solve_config_json(const SolveConfig& config);

// A configuration's JSON text with its tree's text kept apart. Under runouts
// the tree is nearly all of it (tens of megabytes), and both the `solves` row
// and the library record store it: written once, each takes its part.
struct SolveConfigText {
  std::shared_ptr<const std::string> tree;  // the tree's JSON, as write_game_tree_json writes it
  std::string before_tree;                  // the configuration's text up to the tree
  std::string after_tree;                   // and after it
  // The configuration's whole text, as write_solve_config_json writes it.
  std::string whole() const;
};

// Everything but the tree's text (`tree` is left null: the caller writes it
// with write_game_tree_json, which only reads the configuration, and may do
// so while others read it too). The configuration's tree is moved out while
// the rest is written and put back before this returns.
SolveConfigText write_solve_config_around_tree(SolveConfig& config);

// The two ranges of a configuration: a JSON array of exactly two ranges.
struct RangePairKind {
  using value_type = std::array<domain::PlayerRange, 2>;
  static constexpr std::string_view expecting = "a tuple of size 2";
  template <bool S>
  static Status read(const json::BasicValue<S>& v, value_type& out) {
    if (!v.is_array()) return Error{json::invalid_type(json::describe(v), expecting)};
    const auto& elements = v.as_array();
    if (elements.size() < 2) return Error{json::invalid_length(elements.size(), expecting)};
    if (elements.size() > 2) {
      return Error{json::invalid_length(elements.size(), "fewer elements in array")};
    }
    for (std::size_t i = 0; i < 2; ++i) {
      VX_CHECK(json::read_as<json::Kind<domain::PlayerRange>>(elements[i], out[i]));
    }
    return {};
  }
  static Status read(json::TextReader& r, value_type& out);
  static void write(std::string& out, const value_type& v);
  static json::Value to_value(const value_type& v);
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
struct RecordForm<solver::SolveConfig> {
  using C = solver::SolveConfig;
  static constexpr std::string_view name = "SolveConfig";
  static constexpr auto fields = std::make_tuple(
      required("max_iterations", &C::max_iterations),
      required("convergence_threshold", &C::convergence_threshold), required("tree", &C::tree),
      required<solver::RangePairKind>("ranges", &C::ranges), required("spot", &C::spot),
      required("use_cfr_plus", &C::use_cfr_plus),
      required("linear_weighting", &C::linear_weighting),
      required("discount_factor", &C::discount_factor),
      defaulted("cfr_variant", &C::cfr_variant, solver::CfrVariant::LinearCFR),
      defaulted("discount_alpha", &C::discount_alpha, 1.0),
      defaulted("discount_beta", &C::discount_beta, 0.0),
      defaulted("discount_gamma", &C::discount_gamma, 2.0),
      defaulted("solve_turn", &C::solve_turn, false),
      defaulted("solve_river", &C::solve_river, false),
      defaulted<OptionalOf<Usize>>("max_runout_cards", &C::max_runout_cards),
      defaulted("runout_sampling_seed", &C::runout_sampling_seed),
      defaulted("dcfr_profile", &C::dcfr_profile),
      defaulted("positive_regret_discount", &C::positive_regret_discount, 0.0),
      defaulted("negative_regret_discount", &C::negative_regret_discount, 0.0),
      defaulted("average_strategy_discount", &C::average_strategy_discount, 0.0),
      defaulted("pruning_enabled", &C::pruning_enabled, false),
      defaulted("pruning_min_iterations", &C::pruning_min_iterations, std::uint64_t{50}),
      defaulted("pruning_regret_epsilon", &C::pruning_regret_epsilon, 0.0001),
      defaulted("pruning_reactivate_every", &C::pruning_reactivate_every, std::uint64_t{50}));
};

template <>
struct RecordForm<solver::IcmSolveContext> {
  using C = solver::IcmSolveContext;
  static constexpr std::string_view name = "IcmSolveContext";
  static constexpr auto fields = std::make_tuple(
      required("stacks", &C::stacks), required("payouts", &C::payouts),
      required<Usize>("oop_index", &C::oop_index), required<Usize>("ip_index", &C::ip_index));
};

}  // namespace veltraxin::json
