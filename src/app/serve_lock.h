#pragma once
// One `veltraxin serve` per data folder. A second server would overwrite the
// first one's access file, and the first, stopping, would delete the second's:
// so each server holds an exclusive lock on "serve.lock" in the data folder
// for its whole life. The lock file also names the holder's port, for the
// message a second server leaves with. The kernel drops the lock when the
// process ends, however it ends.

#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace veltraxin::app {

class ServeLock {
 public:
  // Takes the lock of `data_folder` (created when missing). When another
  // server holds it: "Another veltraxin serve is running for this data folder
  // (port {})".
  static Result<ServeLock> acquire(const std::filesystem::path& data_folder);

  ServeLock(ServeLock&& other) noexcept;
  ServeLock& operator=(ServeLock&&) = delete;
  ServeLock(const ServeLock&) = delete;
  ServeLock& operator=(const ServeLock&) = delete;
  ~ServeLock();

  // Records the port this server listens on, for a second server's message.
  Status record_port(std::uint16_t port);

 private:
  explicit ServeLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace veltraxin::app
