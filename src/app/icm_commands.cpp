// Command wrappers of the family: icm equities, bubble factors, deals and
// decisions. Each reads its arguments in the table's order and hands the
// body's record or error text back unchanged; records arrive as objects or as
// arrays of their fields.

#include "app/command_call.h"
#include "app/command_table.h"
#include "commands/icm.h"

#include <cstdint>
#include <vector>

namespace veltraxin::app {

void add_icm_commands(CommandTable& table) {
  table.set_body("compute_icm_equities", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto input, call.arg<icm::IcmInput>("input"));
    VX_TRY(auto result, commands::compute_icm_equities(input));
    return write_json(result);
  });
  table.set_body("compute_bubble_factors", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto stacks, call.arg<std::vector<std::uint64_t>>("stacks"));
    VX_TRY(auto payouts, call.arg<std::vector<double>>("payouts"));
    VX_TRY(auto hero_index, call.arg<std::uint32_t>("heroIndex"));
    VX_TRY(auto entries, commands::compute_bubble_factors(stacks, payouts, hero_index));
    return write_json(entries);
  });
  table.set_body("compute_deal", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto input, call.arg<icm::DealInput>("input"));
    VX_TRY(auto result, commands::compute_deal(input));
    return write_json(result);
  });
  table.set_body("analyze_tournament_decision", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto input, call.arg<icm::DecisionInput>("input"));
    VX_TRY(auto result, commands::analyze_tournament_decision(input));
    return write_json(result);
  });
  table.set_body("analyze_pko_decision", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto input, call.arg<icm::PkoDecisionInput>("input"));
    VX_TRY(auto result, commands::analyze_pko_decision(input));
    return write_json(result);
  });
  table.set_body("analyze_satellite_decision", [](CommandCall& call) -> Result<std::string> {
    VX_TRY(auto input, call.arg<icm::SatelliteInput>("input"));
    VX_TRY(auto result, commands::analyze_satellite_decision(input));
    return write_json(result);
  });
}

}  // namespace veltraxin::app
