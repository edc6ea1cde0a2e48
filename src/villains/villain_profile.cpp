/*
 * Joins a villain row with optional statistics, marking them insufficient when absent or too thin.
 */
#include "villains/villain_profile.h"

#include <utility>

namespace veltraxin::villains {

VillainProfileDetail make_profile_detail(VillainProfile villain,
                                         std::optional<VillainStats> stats) {
  VillainProfileDetail detail;
  // Example: sample 29 gives insufficient; 30 does not.
  detail.stats_insufficient = !stats || stats->sample_size < kSufficientSample;
  detail.villain = std::move(villain);
  detail.stats = std::move(stats);
  return detail;
}

}  // namespace veltraxin::villains
