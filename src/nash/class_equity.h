#pragma once
// Monte-Carlo equity of one preflop class against another: a random combo of
// each (colliding pairs of combos are thrown away) and a random five-card
// board per sample, ties counting one half. Card removal between the two
// classes is part of the sampling; the solvers that read the results apply
// none of their own.

#include <cstdint>

#include "nash/hand_classes.h"

namespace veltraxin::nash {

// Attempts allowed for `samples` completed showdowns: samples × 4 + 64,
// saturating at the 32-bit maximum. Collisions only use up attempts; the
// pairs that collide most (AKs against AKo) still finish well inside it.
std::uint32_t equity_attempt_cap(std::uint32_t samples);

// Equity of `a` against `b` from a generator seeded with `seed`: wins over
// completed samples, 0.5 when no sample completed. Allocates nothing.
float class_vs_class_equity(HandClass a, HandClass b, std::uint32_t samples, std::uint64_t seed);

}  // namespace veltraxin::nash
