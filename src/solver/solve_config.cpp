/*
 * Turns the solve enums into names and back, picks the DCFR exponents a configuration runs with,
 * reads and writes the two ranges as a JSON pair, splits a configuration's JSON text around its
 * tree, and checks an ICM context's seats. Name readers never fail: unknown text falls back to
 * LinearCFR or Tuned. Each switch over an enum ends in a return that is reached only for a value
 * outside the enumerators.
 */
#include "solver/solve_config.h"

#include <string>

#include "core/huge_pages.h"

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
  // Reached only for a value no case names, since the switch returns in every case.
  return "LinearCFR";
}

// "LinearCFR" and any unrecognised text both reach the final return, so a misspelt name gives
// LinearCFR rather than an error.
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

// Like cfr_variant_from_name, "Tuned" and unknown text share the final return.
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

// A set profile wins: discount_alpha and discount_gamma are used only when dcfr_profile is empty.
DcfrExponents dcfr_exponents(const SolveConfig& config) {
  if (config.dcfr_profile) return dcfr_profile_exponents(*config.dcfr_profile);
  return {config.discount_alpha, config.discount_gamma};
}

// The loop asks for exactly two elements and never a third; end_array then refuses anything after
// the second range.
Status RangePairKind::read(json::TextReader& r, value_type& out) {
  if (r.peek_ws() != '[') return r.invalid_type_here(expecting);
  VX_CHECK(r.enter());
  r.bump();
  bool first = true;
  for (std::size_t i = 0; i < 2; ++i) {
    bool more = false;
    VX_CHECK(r.next_element(first, more));
    // i counts the ranges already read, so an empty array reports length 0 and a one-element array
    // reports length 1.
    if (!more) return r.error_here(json::invalid_length(i, expecting));
    VX_CHECK(json::read_as<json::Kind<domain::PlayerRange>>(r, out[i]));
  }
  VX_CHECK(r.end_array());  // a third range: trailing characters
  r.leave();
  return {};
}

void RangePairKind::write(std::string& out, const value_type& v) {
  out += '[';
  json::Kind<domain::PlayerRange>::write(out, v[0]);
  out += ',';
  json::Kind<domain::PlayerRange>::write(out, v[1]);
  out += ']';
}

json::Value RangePairKind::to_value(const value_type& v) {
  return json::Value(json::Value::Array{json::Kind<domain::PlayerRange>::to_value(v[0]),
                                        json::Kind<domain::PlayerRange>::to_value(v[1])});
}

std::string write_solve_config_json(const SolveConfig& config) {
  return json::to_text(config);
}

std::string SolveConfigText::whole() const {
  std::string text;
  // A null tree adds nothing here, so the result is then just the two outer parts joined.
  reserve_advised(text, before_tree.size() + (tree ? tree->size() : 0) + after_tree.size());
  text += before_tree;
  if (tree) text += *tree;
  text += after_tree;
  return text;
}

SolveConfigText write_solve_config_around_tree(SolveConfig& config) {
  SolveConfigText text;
  // The rest is written around an empty tree, which then gives way to the real
  // one. Only the two numbers max_iterations and convergence_threshold come
  // before the tree, so the first "tree" key in the text is the tree's.
  domain::GameTree tree = std::move(config.tree);
  // A default tree makes the shell's tree text the short empty_tree, which is easy to find and cut
  // out.
  config.tree = domain::GameTree{};
  std::string shell;
  std::string empty_tree;
  // If either write throws, the real tree is put back before rethrowing, so the caller never keeps
  // a configuration without its tree.
  try {
    shell = json::to_text(config);
    empty_tree = domain::write_game_tree_json(config.tree);
  } catch (...) {
    config.tree = std::move(tree);
    throw;
  }
  config.tree = std::move(tree);

  constexpr std::string_view kTreeKey = "\"tree\":";
  const size_t key = shell.find(kTreeKey);
  // begin stays npos when the key is missing; otherwise it points just past the colon.
  const size_t begin = key == std::string::npos ? key : key + kTreeKey.size();
  // The text at begin must be exactly the empty tree's text, or the cut below would remove the
  // wrong bytes.
  if (begin == std::string::npos || shell.compare(begin, empty_tree.size(), empty_tree) != 0) {
    throw InvariantError("the configuration's text has no tree where its form puts it");
  }
  // before_tree keeps the key and colon, and after_tree starts right after the empty tree, so
  // before_tree, the tree's text and after_tree joined in that order give whole().
  text.before_tree = shell.substr(0, begin);
  text.after_tree = shell.substr(begin + empty_tree.size());
  return text;
}

// The checks run in order: no stacks is reported first, then each index is range-checked, and only
// then are the two indexes compared.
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
