#include "solver/solve_config.h"

#include <string>

namespace veltraxin::solver {

std::string_view cfr_variant_name(CfrVariant variant) {
  switch (variant) {
    case CfrVariant::CFRPlus:
      return "CFRPlus";
    case CfrVariant::LinearCFR:
      return "LinearCFR";
    case CfrVariant::LCFR:
      return "LCFR";
    case CfrVariant::DCFR:
      return "DCFR";
    case CfrVariant::Experimental:
      return "Experimental";
  }
  return "LinearCFR";
}

CfrVariant cfr_variant_from_name(std::string_view name) {
  if (name == "CFRPlus") return CfrVariant::CFRPlus;
  if (name == "LCFR") return CfrVariant::LCFR;
  if (name == "DCFR") return CfrVariant::DCFR;
  if (name == "Experimental") return CfrVariant::Experimental;
  return CfrVariant::LinearCFR;
}

std::string_view dcfr_profile_name(DcfrProfile profile) {
  switch (profile) {
    case DcfrProfile::Standard:
      return "Standard";
    case DcfrProfile::Tuned:
      return "Tuned";
    case DcfrProfile::Conservative:
      return "Conservative";
  }
  return "Tuned";
}

DcfrProfile dcfr_profile_from_name(std::string_view name) {
  if (name == "Standard") return DcfrProfile::Standard;
  if (name == "Conservative") return DcfrProfile::Conservative;
  return DcfrProfile::Tuned;
}

DcfrExponents dcfr_profile_exponents(DcfrProfile profile) {
  switch (profile) {
    case DcfrProfile::Standard:
      return {1.5, 2.0};
    case DcfrProfile::Tuned:
      return {1.0, 2.0};
    case DcfrProfile::Conservative:
      return {0.5, 1.0};
  }
  return {1.0, 2.0};
}

DcfrExponents dcfr_exponents(const SolveConfig& config) {
  if (config.dcfr_profile) return dcfr_profile_exponents(*config.dcfr_profile);
  return {config.discount_alpha, config.discount_gamma};
}

Status check_icm_solve_context(const IcmSolveContext& context) {
  const auto players = context.stacks.size();
  if (players == 0) return make_error("ICM context has no stacks");
  if (context.oop_index >= players) {
    return make_error("ICM context oop_index " + std::to_string(context.oop_index) +
                      " is not a seat of its " + std::to_string(players) + " stacks");
  }
  if (context.ip_index >= players) {
    return make_error("ICM context ip_index " + std::to_string(context.ip_index) +
                      " is not a seat of its " + std::to_string(players) + " stacks");
  }
  if (context.oop_index == context.ip_index) {
    return make_error("ICM context names seat " + std::to_string(context.oop_index) +
                      " for both players");
  }
  return {};
}

}  // namespace veltraxin::solver
