#pragma once
// Reading files that come from outside (hand histories, cache files) safely:
// the open never waits on a FIFO's writer, only a regular file is read, and a
// caller bounds how much it takes, so a device or a huge file cannot stall or
// exhaust the process.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/result.h"

namespace veltraxin {

// Closes a descriptor when its scope ends.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  ~FileDescriptor();
  int get() const { return fd_; }
  // Closes now and says whether the close succeeded (a write may only fail there).
  bool close();

 private:
  int fd_;
};

struct RegularFile {
  FileDescriptor descriptor;
  std::uint64_t size = 0;  // as the open descriptor reported it
};

// Opens `path` for reading with O_NONBLOCK and checks its type on the open
// descriptor, so nothing can be swapped in between. Fails with the system's
// text, or with "not a regular file" for a FIFO, a device, a socket or a folder.
Result<RegularFile> open_regular_file(const std::filesystem::path& path);

// Appends what is left of the file to `out` until its end or until `out` holds
// `limit` bytes; fails with the system's text.
Status read_up_to(const RegularFile& file, std::size_t limit, std::string& out);

}  // namespace veltraxin
