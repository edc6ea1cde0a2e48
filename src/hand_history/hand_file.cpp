#include "hand_history/hand_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "hand_history/import_files.h"
#include "json/messages.h"

namespace veltraxin::hand_history {

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string system_text(int error) {
  return std::system_category().message(error);
}

// Closes the descriptor on every way out of the reader.
struct FileDescriptor {
  int fd;
  explicit FileDescriptor(int descriptor) : fd(descriptor) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { ::close(fd); }
};

Error too_large(const std::filesystem::path& path, std::uint64_t bytes) {
  return make_error(fmt::format("Hand-history file too large: {} ({} MB)",
                                json::clip_quoted_value(path_text(path)), bytes >> 20));
}
}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;   // overlong
      if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;   // overlong
      if (c == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      return false;
    }
    if (i + length > n) return false;
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if (next < 0x80 || next > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

Result<std::string> read_hand_history_file(const std::filesystem::path& path) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return make_error(system_text(errno));
  const FileDescriptor file{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return make_error(system_text(errno));
  // A device, a FIFO or a socket has no end to read up to.
  if (!S_ISREG(info.st_mode)) return make_error("not a regular file");
  if (info.st_size > static_cast<off_t>(kMaxHandHistoryFileBytes)) {
    return too_large(path, static_cast<std::uint64_t>(info.st_size));
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return make_error(system_text(errno));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    // A file still growing while it is read is held to the same limit.
    if (text.size() > kMaxHandHistoryFileBytes) return too_large(path, text.size());
  }
  if (!is_valid_utf8(text)) return make_error(std::string(kNotUtf8Error));
  if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
  return text;
}

}  // namespace veltraxin::hand_history
