#pragma once
// The text form of timestamps in database columns: RFC 3339 in UTC with the
// numeric offset "+00:00" (never "Z") and a fraction of 0, 3, 6 or 9 digits,
// the fewest that show the nanoseconds exactly. With a fixed offset and that
// fraction rule, sorting the texts sorts the instants, which the ORDER BY
// clauses of the stores rely on.

#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"

namespace veltraxin::persistence {

std::string format_stored_timestamp(Timestamp instant);

// Parses RFC 3339 text: date, "T", "t" or a blank, time with an optional
// fraction, then "Z", "z" or a numeric offset; converts to UTC. None when the
// text is not such a timestamp.
std::optional<Timestamp> parse_rfc3339(std::string_view text);

// A stored timestamp that does not parse reads as the current time: a damaged
// cell must not make its whole row unreadable.
Timestamp parse_stored_timestamp(std::string_view text);

}  // namespace veltraxin::persistence
