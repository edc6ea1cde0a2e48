#pragma once
// One compared hero decision as the hand analysis stores it: a flop call of
// 6.50 at 98.5 bb (BTN vs BB, board As 7h 2c) that the solver prefers folding,
// costing -42.04 mBB/100, with hand and range frequencies and decision index 2.

#include "analysis/analysis_records.h"

namespace veltraxin::testing {

analysis::DecisionComparison sample_analysed_decision();

}  // namespace veltraxin::testing
