/*
 * Keeps one serve per data folder by holding an exclusive, non-blocking flock on "serve.lock" for
 * as long as a ServeLock lives. acquire creates the folder, opens the file and tries the lock.
 * When the lock is already held, it reads the port the holder wrote and puts it in the refusal
 * message. The descriptor belongs to the ServeLock: the destructor closes it, which drops the
 * lock, and a move leaves -1 behind so only one object closes it. record_port can only write a
 * port once bind has produced it.
 */
#include "app/serve_lock.h"

#include "persistence/db.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include <fmt/format.h>

namespace veltraxin::app {

namespace {

std::string os_error(int code) {
  return std::error_code(code, std::generic_category()).message();
}

// The holder's port as it wrote it, "unknown" while it has not written it yet.
std::string recorded_port(int fd) {
  char text[16] = {};
  // pread reads from offset 0 without moving the file offset, and at most 15 bytes, so the buffer
  // stays nul-terminated.
  ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  std::string port = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
  while (!port.empty() && (port.back() == '\n' || port.back() == ' ')) port.pop_back();
  // For example, "8080\n" becomes "8080", while a file the holder has truncated but not yet
  // rewritten reads empty and gives "unknown".
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return "unknown";
  return port;
}

}  // namespace

Result<ServeLock> ServeLock::acquire(const std::filesystem::path& data_folder) {
  VX_CHECK(persistence::create_private_folder(data_folder));
  const std::filesystem::path file = data_folder / "serve.lock";
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return make_error(fmt::format("Could not open {}: {}", file.string(), os_error(errno)));
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK, so the second server does not wait.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    std::string message =
        code == EWOULDBLOCK
            ? fmt::format("Another veltraxin serve is running for this data folder (port {})",
                          recorded_port(fd))
            : fmt::format("Could not lock {}: {}", file.string(), os_error(code));
    ::close(fd);
    return make_error(std::move(message));
  }
  return ServeLock(fd);
}

ServeLock::ServeLock(ServeLock&& other) noexcept : fd_(other.fd_) {
  other.fd_ = -1;
}

ServeLock::~ServeLock() {
  if (fd_ >= 0) ::close(fd_);
}

Status ServeLock::record_port(std::uint16_t port) {
  const std::string text = fmt::format("{}\n", port);
  // Truncating first means a shorter port leaves no tail of a longer one, so "80\n" written over
  // "65535\n" does not read as "80535".
  if (::ftruncate(fd_, 0) != 0 ||
      ::pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    return make_error(fmt::format("Could not record the port: {}", os_error(errno)));
  }
  return {};
}

}  // namespace veltraxin::app
