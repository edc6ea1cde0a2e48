/*
 * Normalises the publishing base URL and decides whether an environment value may be used. The
 * check uses a strict UTF-8 decoder that refuses truncated, overlong, surrogate and out-of-range
 * sequences.
 */
#include "commands/plexon_url.h"

namespace veltraxin::commands {

namespace {
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the sequence length. A continuation byte (10xxxxxx), or
    // 0xF8 and above, used as a lead gives 0 and is refused.
    std::size_t length = c < 0x80           ? 1
                         : (c >> 5) == 0x6  ? 2
                         : (c >> 4) == 0xE  ? 3
                         : (c >> 3) == 0x1E ? 4
                                            : 0;
    if (length == 0 || i + length > text.size()) return false;
    // Example: C3 A9 gives length 2 and payload 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 =
    // 0xE9, which is above the two-byte minimum 0x80. C0 80 decodes to 0 and is refused as
    // overlong.
    std::uint32_t code = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next >> 6) != 0x2) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not Unicode text.
    static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kMinimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}
}  // namespace

PlexonUrl normalise_plexon_url(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  if (text.empty()) return PlexonUrl{std::string(kDefaultPlexonUrl)};
  return PlexonUrl{std::string(text)};
}

std::string plexon_url_text(const std::optional<std::string>& environment_value) {
  if (!environment_value || !valid_utf8(*environment_value)) return std::string(kDefaultPlexonUrl);
  return *environment_value;
}

}  // namespace veltraxin::commands
