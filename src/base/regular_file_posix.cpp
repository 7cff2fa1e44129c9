/*
 * Opens a path read-only and judges it through fstat on the open descriptor. Kind and size
 * therefore describe the file actually held, even if the path is replaced meanwhile. Ownership of
 * the descriptor moves outward with the result, and a failed check closes it through the
 * destructor.
 */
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

namespace {

file_kind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return file_kind::regular;
  if (S_ISFIFO(mode)) return file_kind::fifo;
  if (S_ISCHR(mode)) return file_kind::character_device;
  if (S_ISBLK(mode)) return file_kind::block_device;
  return file_kind::other;
}

}  // namespace

outcome<open_file> open_without_blocking(const std::string& path) {
  // O_NONBLOCK keeps a FIFO without a writer from blocking the open; it is harmless for
  // regular files.
  descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return failed(std::strerror(errno));
  struct stat info {};
  // The message is built from errno before fd's destructor runs close, which might change errno.
  if (::fstat(fd.get(), &info) != 0) return failed(std::strerror(errno));
  // A read-only open succeeds on a directory, so it has to be refused here.
  if (S_ISDIR(info.st_mode)) return failed(std::strerror(EISDIR));
  const auto size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  return open_file{std::move(fd), kind_of(info.st_mode), size};
}

outcome<regular_file> open_regular_file(const std::string& path) {
  PICLINK_TRY_LET(opened, open_without_blocking(path));
  if (opened->kind != file_kind::regular) return failed(std::string(not_a_regular_file));
  return regular_file{std::move(opened->fd), opened->size};
}

}  // namespace piclink
