/*
 * Creates a random access token, publishes it with the port in a small JSON file, and checks
 * presented tokens against it. The file is written to a temporary sibling and then renamed over
 * the target, so a reader sees either the old file or a complete new one.
 */
#include "app/access_token.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace veltraxin::app {

Result<std::string> new_access_token() {
  // 32 random bytes become 64 lowercase hex characters.
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return make_error("Could not generate an access token");
  }
  std::string hex;
  for (unsigned char b : bytes) hex += fmt::format("{:02x}", b);
  return hex;
}

Status write_access_file(const std::filesystem::path& file, std::uint16_t port,
                         std::string_view token) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec)
    return make_error(
        fmt::format("Could not create {}: {}", file.parent_path().string(), ec.message()));
  // A leftover .tmp from an earlier failed write is unlinked first, since O_EXCL would otherwise
  // refuse to create it.
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  ::unlink(temporary.c_str());
  // O_EXCL with mode 0600: the file is never readable by anyone else, not even briefly.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0)
    return make_error(
        fmt::format("Could not write {}: {}", temporary.string(), std::strerror(errno)));
  std::string text = fmt::format("{{\"port\":{},\"token\":\"{}\"}}\n", port, token);
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), file.c_str()) != 0) {
    // errno is captured before unlink can overwrite it.
    std::string reason = std::strerror(errno);
    ::unlink(temporary.c_str());
    return make_error(fmt::format("Could not write {}: {}", file.string(), reason));
  }
  return {};
}

bool token_matches(std::string_view presented, std::string_view token) {
  // The size check must come first: CRYPTO_memcmp reads exactly token.size() bytes from both, and
  // its time does not depend on where the bytes differ.
  return presented.size() == token.size() &&
         CRYPTO_memcmp(presented.data(), token.data(), token.size()) == 0;
}

}  // namespace veltraxin::app
