#include "core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace veltraxin {

namespace {

Error system_error_text(int error) {
  return make_error(std::system_category().message(error));
}

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileDescriptor::close() {
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0;
}

Result<RegularFile> open_regular_file(const std::filesystem::path& path) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (descriptor.get() < 0) return system_error_text(errno);
  struct stat status {};
  if (::fstat(descriptor.get(), &status) != 0) return system_error_text(errno);
  // A device, a FIFO or a socket has no end to read up to.
  if (!S_ISREG(status.st_mode)) return make_error("not a regular file");
  return RegularFile{std::move(descriptor), static_cast<std::uint64_t>(status.st_size)};
}

Status read_up_to(const RegularFile& file, std::size_t limit, std::string& out) {
  char buffer[64 * 1024];
  while (out.size() < limit) {
    const std::size_t wanted = std::min(sizeof buffer, limit - out.size());
    const ssize_t got = ::read(file.descriptor.get(), buffer, wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return system_error_text(errno);
    if (got == 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return {};
}

}  // namespace veltraxin
