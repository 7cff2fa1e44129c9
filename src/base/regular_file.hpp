#pragma once
// Opening a file that must be a regular file, on POSIX systems.

#include <cstdint>
#include <string>

#include "base/failure.hpp"

namespace piclink {

// An open file descriptor, closed with its owner.
class descriptor {
 public:
  explicit descriptor(int fd = -1) : fd_(fd) {}
  ~descriptor();
  descriptor(descriptor&& other) noexcept : fd_(other.release()) {}
  descriptor& operator=(descriptor&& other) noexcept;
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;

  int get() const { return fd_; }
  // Gives up ownership: the caller closes what is returned.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// A regular file open for reading, and its size when it was opened.
struct regular_file {
  descriptor fd;
  std::uint64_t size = 0;
};

// Opens path for reading without ever blocking: a FIFO without a writer, a device or a
// directory is refused, not waited on. The failure is the reason alone, as the system words
// it ("No such file or directory", "Is a directory") or not_a_regular_file.
outcome<regular_file> open_regular_file(const std::string& path);

}  // namespace piclink
