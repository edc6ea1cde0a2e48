#pragma once
// A single-raised-pot flop spot (As Kh 2c, 1000 effective into 60, blinds
// 5/10, 5% rake capped at 30) with every spot field set to something other
// than its default, so a form or digest test notices a field that is lost.

#include "domain/spot.h"

namespace veltraxin::testing {

domain::SpotConfig sample_flop_spot();

}  // namespace veltraxin::testing
