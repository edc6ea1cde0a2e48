#pragma once
#include <string>
#include <string_view>

namespace veltraxin {

// SHA-256 of the bytes of `data`, as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view data);

}  // namespace veltraxin
