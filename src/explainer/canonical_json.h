#pragma once
// The canonical JSON text that explanation fingerprints are hashed from.
//
// The fingerprint is a cache key shared with the explanation service, so this
// text must never drift: it is written here by hand rather than by the general
// writer, whose number layout other records depend on. The form: compact (no
// whitespace); the keys of every object, nested ones included, in ascending
// byte order; arrays in their order; non-finite numbers as null; a float in the
// shortest digits that read back to the same double, with ".0" on an integral
// value (100.0) and exponent notation outside [1e-5, 1e16) with no "+" and no
// leading zeros in the exponent (1e16, 1e-6); strings with the standard JSON
// escapes and other bytes, non-ASCII included, as they are.

#include <string>

#include "json/value.h"

namespace veltraxin::explainer {

std::string write_canonical_json(const json::Value& value);

// One float in the canonical number form ("null" when it is not finite).
std::string canonical_number(double value);

}  // namespace veltraxin::explainer
