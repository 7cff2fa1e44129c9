#pragma once
// Opening a file for reading without blocking, on POSIX systems.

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

// What an open file is.
enum class file_kind { regular, fifo, character_device, block_device, other };

// A file open for reading, what it is, and its size as the system gave it when it was
// opened (a regular file's; what else the system says, often 0, for the rest).
struct open_file {
  descriptor fd;
  file_kind kind = file_kind::other;
  std::uint64_t size = 0;
};

// Opens path for reading without ever blocking: a FIFO without a writer or a device is
// opened, not waited on, and its descriptor stays non-blocking. A directory is refused. The
// failure is the reason alone, as the system words it ("No such file or directory", "Is a
// directory").
outcome<open_file> open_without_blocking(const std::string& path);

// A regular file open for reading, and its size when it was opened.
struct regular_file {
  descriptor fd;
  std::uint64_t size = 0;
};

// Opens path as open_without_blocking does, and refuses anything but a regular file with
// not_a_regular_file.
outcome<regular_file> open_regular_file(const std::string& path);

}  // namespace piclink
