#pragma once
// What a finished solve leaves besides its state: each player's equity
// realization, the strategy of every combo at every decision node, and the
// value of every combo at every terminal.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/result.h"
#include "json/record.h"

namespace veltraxin::solver {

struct PlayerRealization {
  double equity = 0.0;       // showdown share of the pot (a tie counts one half)
  double ev_share = 0.0;     // expected share of the root pot under the solved strategies
  double realization = 0.0;  // ev_share / equity; 0 when equity is 1e-9 or less

  bool operator==(const PlayerRealization&) const = default;
};

struct EquityRealization {
  PlayerRealization oop;
  PlayerRealization ip;
  double root_pot = 0.0;
  bool equity_sampled = false;
  std::uint32_t equity_samples = 0;

  bool operator==(const EquityRealization&) const = default;
};

// "node_id:combo_key" -> action index -> frequency.
struct StrategyMap {
  std::unordered_map<std::string, std::unordered_map<std::uint64_t, double>> data;

  bool operator==(const StrategyMap&) const = default;
};

// Terminal node id -> combo key -> value in chips, from the holder's point of view.
struct EVMap {
  std::unordered_map<std::string, std::unordered_map<std::string, double>> data;

  bool operator==(const EVMap&) const = default;
};

// A finished solve's two maps as JSON text in their tree form ({"data":{...}},
// keys in byte order at every level), written once from the engine and
// shared, never copied, by the stores and the page payload.
struct SolveResultTexts {
  std::shared_ptr<const std::string> strategy;
  std::shared_ptr<const std::string> ev;
};
// Two empty maps: {"data":{}} each.
SolveResultTexts empty_result_texts();

// Compact JSON text: {"data":{...}}, non-finite numbers as null.
std::string write_strategy_map_json(const StrategyMap& map);
std::string write_ev_map_json(const EVMap& map);
// A whole document (a stored column).
Result<StrategyMap> parse_strategy_map_json(std::string_view text);
Result<EVMap> parse_ev_map_json(std::string_view text);

// An action frequency map: action index (a decimal number inside the key's
// quotes) to frequency.
struct ActionFrequencyMapKind {
  using value_type = std::unordered_map<std::uint64_t, double>;
  static constexpr std::string_view expecting = "a map";

  // The index a key names, or the reading error.
  static Result<std::uint64_t> index_of(std::string_view key);

  template <bool S>
  static Status read(const json::BasicValue<S>& v, value_type& out) {
    if (!v.is_object()) return Error{json::invalid_type(json::describe(v), expecting)};
    out.clear();
    for (const auto& m : v.as_object()) {
      VX_TRY(const std::uint64_t index, index_of(m.key));
      double value = 0.0;
      VX_CHECK(json::read_as<json::Kind<double>>(m.value, value));
      out.insert_or_assign(index, value);
    }
    return {};
  }
  static Status read(json::TextReader& r, value_type& out);
  static void write(std::string& out, const value_type& v);
  static json::Value to_value(const value_type& v);
};

}  // namespace veltraxin::solver

namespace veltraxin::json {

template <>
struct RecordForm<solver::PlayerRealization> {
  using R = solver::PlayerRealization;
  static constexpr std::string_view name = "PlayerRealization";
  static constexpr auto fields =
      std::make_tuple(required("equity", &R::equity), required("ev_share", &R::ev_share),
                      required("realization", &R::realization));
};

template <>
struct RecordForm<solver::EquityRealization> {
  using R = solver::EquityRealization;
  static constexpr std::string_view name = "EquityRealization";
  static constexpr auto fields = std::make_tuple(required("oop", &R::oop), required("ip", &R::ip),
                                                 required("root_pot", &R::root_pot),
                                                 required("equity_sampled", &R::equity_sampled),
                                                 required("equity_samples", &R::equity_samples));
};

template <>
struct RecordForm<solver::StrategyMap> {
  using R = solver::StrategyMap;
  static constexpr std::string_view name = "StrategyMap";
  static constexpr auto fields = std::make_tuple(
      required<MapOf<solver::ActionFrequencyMapKind, decltype(R::data)>>("data", &R::data));
};

template <>
struct RecordForm<solver::EVMap> {
  using R = solver::EVMap;
  static constexpr std::string_view name = "EVMap";
  static constexpr auto fields = std::make_tuple(required("data", &R::data));
};

}  // namespace veltraxin::json
