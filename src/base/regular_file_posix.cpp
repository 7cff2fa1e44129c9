#include "base/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/messages.hpp"

namespace piclink {

descriptor::~descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

descriptor& descriptor::operator=(descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

outcome<regular_file> open_regular_file(const std::string& path) {
  // O_NONBLOCK keeps a FIFO without a writer from blocking the open; it is harmless for
  // the regular files that get past the check below.
  descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return failed(std::strerror(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return failed(std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return failed(std::strerror(EISDIR));
  if (!S_ISREG(info.st_mode)) return failed(std::string(not_a_regular_file));
  return regular_file{std::move(fd), static_cast<std::uint64_t>(info.st_size)};
}

}  // namespace piclink
