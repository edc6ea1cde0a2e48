/*
 * Grades one bucket's shown hand classes against a baseline range. `find_bucket_leaks` first
 * answers a small sample with a single low-sample finding. Otherwise `cell_figures` turns each
 * matrix cell into its share of the observed hands and its gap to the normalised baseline weight.
 * Three rule functions read those figures, and each returns one finding or none; cells with row >
 * column count as offsuit and cells with row < column as suited. Each finding is then stamped with
 * the bucket's position, scenario, sample sizes and baseline source.
 */
#include "villains/bucket_leaks.h"

#include <algorithm>

namespace veltraxin::villains {

namespace {

// `grade` applies these thresholds to a summed deviation, in fractions of 1: 0.05 and over is
// major, 0.02 minor, 0.01 a suggestion, and anything below reports nothing.
constexpr double kMajorDeviation = 0.05;
constexpr double kMinorDeviation = 0.02;
constexpr double kSuggestionDeviation = 0.01;
// A premium pair is expected when the baseline plays it (nearly) always, and
// missing when it makes up less than half a percent of the shown hands.
constexpr double kPremiumPrior = 0.9;
constexpr double kPremiumMissingShare = 0.005;
constexpr std::size_t kMaxContributors = 3;

// `label` points into the matrix, so these figures live no longer than the matrix does; `delta` is
// the share minus the normalised prior, and it stays 0 when the baseline weighs nothing.
struct CellFigures {
  const std::string* label;
  std::size_t row;
  std::size_t column;
  double share;
  double prior;
  double delta;
};

std::optional<LeakSeverity> grade(double deviation) {
  if (deviation >= kMajorDeviation) return LeakSeverity::Major;
  if (deviation >= kMinorDeviation) return LeakSeverity::Minor;
  if (deviation >= kSuggestionDeviation) return LeakSeverity::Suggestion;
  return std::nullopt;
}

std::vector<CellFigures> cell_figures(const VillainMatrix& matrix,
                                      const std::map<std::string, double>& baseline,
                                      double observed_total) {
  std::vector<CellFigures> cells;
  double prior_total = 0.0;
  for (std::size_t r = 0; r < matrix.cells.size(); ++r) {
    for (std::size_t c = 0; c < matrix.cells[r].size(); ++c) {
      const MatrixCell& cell = matrix.cells[r][c];
      auto weight = baseline.find(cell.combo_label);
      // A class without a baseline entry still adds its share, so all of that share counts as
      // deviation.
      const double prior = weight == baseline.end() ? 0.0 : weight->second;
      prior_total += prior;
      cells.push_back({&cell.combo_label, r, c, cell.observed_count / observed_total, prior, 0.0});
    }
  }
  // Example: 3 of 60 observed hands (share 0.05) against weight 1 of a total 20 (0.05) gives delta
  // 0. With a zero total every delta stays 0, so the offsuit and suited rules cannot fire.
  if (prior_total > 0.0) {
    for (CellFigures& cell : cells) cell.delta = cell.share - cell.prior / prior_total;
  }
  return cells;
}

// The labels of the cells `keep` selects, ordered by `before` (a stable
// sort, so equal keys stay in matrix order), at most three.
template <class Keep, class Before>
std::vector<std::string> top_contributors(const std::vector<CellFigures>& cells, Keep keep,
                                          Before before) {
  std::vector<const CellFigures*> chosen;
  for (const CellFigures& cell : cells) {
    if (keep(cell)) chosen.push_back(&cell);
  }
  std::stable_sort(chosen.begin(), chosen.end(),
                   [&](const CellFigures* a, const CellFigures* b) { return before(*a, *b); });
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < chosen.size() && i < kMaxContributors; ++i) {
    labels.push_back(*chosen[i]->label);
  }
  return labels;
}

// Only positive offsuit deltas add up, so overplayed and underplayed cells do not cancel; e.g.
// deltas 0.03, 0.025 and -0.04 give 0.055, which grades Major.
std::optional<BucketLeak> loose_offsuit(const std::vector<CellFigures>& cells) {
  auto offsuit_over = [](const CellFigures& c) { return c.row > c.column && c.delta > 0.0; };
  double deviation = 0.0;
  for (const CellFigures& cell : cells) {
    if (offsuit_over(cell)) deviation += cell.delta;
  }
  auto severity = grade(deviation);
  if (!severity) return std::nullopt;
  BucketLeak leak;
  leak.category = LeakCategory::OverLooseOffsuit;
  leak.severity = *severity;
  leak.metrics = {{"deviation_pp", deviation}, {"threshold_major_pp", kMajorDeviation}};
  leak.contributing_combos = top_contributors(
      cells, offsuit_over, [](const CellFigures& a, const CellFigures& b) { return a.delta > b.delta; });
  return leak;
}

// The raw, unnormalised baseline weight is held against 0.9, and a pair absent from the matrix is
// skipped.
std::optional<BucketLeak> missing_premium_pairs(const std::vector<CellFigures>& cells) {
  std::vector<std::string> missing;
  double prior_sum = 0.0;
  for (std::string_view pair : {"AA", "KK", "QQ"}) {
    auto cell = std::find_if(cells.begin(), cells.end(),
                             [&](const CellFigures& c) { return *c.label == pair; });
    if (cell == cells.end()) continue;
    if (cell->prior >= kPremiumPrior && cell->share < kPremiumMissingShare) {
      missing.emplace_back(pair);
      prior_sum += cell->prior;
    }
  }
  if (missing.empty()) return std::nullopt;
  BucketLeak leak;
  leak.category = LeakCategory::OverTightPremiumPairs;
  // One missing pair grades minor; two or three grade major.
  leak.severity = missing.size() == 1 ? LeakSeverity::Minor : LeakSeverity::Major;
  leak.metrics = {{"missing_count", static_cast<double>(missing.size())},
                  {"prior_weight", prior_sum}};
  leak.contributing_combos = std::move(missing);
  return leak;
}

// Suited cells shown less than their normalised weight add their shortfall, and contributors are
// listed with the most negative delta first.
std::optional<BucketLeak> tight_suited(const std::vector<CellFigures>& cells) {
  auto suited_under = [](const CellFigures& c) { return c.row < c.column && c.delta < 0.0; };
  double deviation = 0.0;
  for (const CellFigures& cell : cells) {
    if (suited_under(cell)) deviation += -cell.delta;
  }
  auto severity = grade(deviation);
  if (!severity) return std::nullopt;
  BucketLeak leak;
  leak.category = LeakCategory::OverTightSuited;
  leak.severity = *severity;
  leak.metrics = {{"deviation_pp", deviation}};
  leak.contributing_combos = top_contributors(
      cells, suited_under, [](const CellFigures& a, const CellFigures& b) { return a.delta < b.delta; });
  return leak;
}

}  // namespace

std::vector<BucketLeak> find_bucket_leaks(const VillainMatrix& matrix,
                                          const std::map<std::string, double>& baseline,
                                          std::uint32_t total_hands, std::uint32_t min_sample) {
  auto stamp = [&](BucketLeak leak) {
    leak.position = matrix.position;
    leak.scenario = matrix.scenario;
    leak.bucket_sample = matrix.scenario_participation_count;
    leak.total_sample = total_hands;
    leak.baseline_source = std::string(kBaselineSource);
    return leak;
  };

  // This check runs first, so a thin bucket yields only this finding; e.g. 7 participations with
  // min_sample 10 report current_sample 7.
  if (matrix.scenario_participation_count < min_sample) {
    BucketLeak leak;
    leak.category = LeakCategory::LowSample;
    leak.severity = LeakSeverity::Info;
    leak.metrics = {{"current_sample", static_cast<double>(matrix.scenario_participation_count)},
                    {"min_sample", static_cast<double>(min_sample)}};
    return {stamp(std::move(leak))};
  }

  std::uint64_t observed = 0;
  for (const auto& row : matrix.cells) {
    for (const MatrixCell& cell : row) observed += cell.observed_count;
  }
  // A bucket with no observed hand gives no finding at all, and returning here keeps the division
  // in `cell_figures` off zero.
  if (observed == 0) return {};

  const std::vector<CellFigures> cells =
      cell_figures(matrix, baseline, static_cast<double>(observed));
  std::vector<BucketLeak> leaks;
  for (auto finding : {loose_offsuit(cells), missing_premium_pairs(cells), tight_suited(cells)}) {
    if (finding) leaks.push_back(stamp(std::move(*finding)));
  }
  return leaks;
}

}  // namespace veltraxin::villains
