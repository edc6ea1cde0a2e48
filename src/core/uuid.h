#pragma once
#include <string>

namespace veltraxin {

// A new random (version 4) UUID in its lower-case hyphenated form.
std::string new_uuid_v4();

}  // namespace veltraxin
