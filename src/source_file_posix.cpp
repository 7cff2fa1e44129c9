#include "source_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "result_line.hpp"

namespace piclink {

outcome<source_file> open_source_file(const std::string& file_path) {
  // O_NONBLOCK keeps a FIFO without a writer from blocking the open; it is harmless for
  // the regular files that get past the check below.
  const int fd = ::open(file_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return failed(cannot_open(file_path, std::strerror(errno)));
  file_handle file(::fdopen(fd, "rb"));
  if (!file) {
    const int saved = errno;
    ::close(fd);
    return failed(cannot_open(file_path, std::strerror(saved)));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) return failed(cannot_open(file_path, std::strerror(errno)));
  if (S_ISDIR(info.st_mode)) return failed(cannot_open(file_path, std::strerror(EISDIR)));
  if (!S_ISREG(info.st_mode)) return failed(cannot_open(file_path, not_a_regular_file));
  // Reads go straight into the transfer's buffer, with no copy through a stdio buffer.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
#ifdef POSIX_FADV_SEQUENTIAL  // not on macOS
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return source_file{std::move(file), static_cast<std::uint64_t>(info.st_size)};
}

}  // namespace piclink
