#pragma once
// The input of `save_user_tournament_structure`: a payout structure as the user
// types it, with the prize of each place in money rather than as fractions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"

namespace veltraxin::tournament {

struct SaveUserStructureInput {
  std::string site;
  std::string format;  // as the payout library spells it ("MttRegular", "Pko", "Satellite", ...)
  std::string display_name;
  std::vector<double> payouts_dollar;  // prize of each paid place, first place first
  std::optional<double> bounty_initial_pct;
  std::optional<std::int32_t> seats_paid;
  std::optional<std::int64_t> seat_value_cents;

  bool operator==(const SaveUserStructureInput&) const = default;
};

}  // namespace veltraxin::tournament

// The array form holds all seven values; null stands for an absent option.
template <>
struct veltraxin::json::RecordForm<veltraxin::tournament::SaveUserStructureInput> {
  using S = tournament::SaveUserStructureInput;
  static constexpr std::string_view name = "SaveUserStructureInput";
  static constexpr auto fields =
      std::make_tuple(json::required("site", &S::site), json::required("format", &S::format),
                      json::required("display_name", &S::display_name),
                      json::required("payouts_dollar", &S::payouts_dollar),
                      json::optional("bounty_initial_pct", &S::bounty_initial_pct),
                      json::optional("seats_paid", &S::seats_paid),
                      json::optional("seat_value_cents", &S::seat_value_cents));
};
