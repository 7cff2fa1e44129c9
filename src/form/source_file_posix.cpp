#include "form/source_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/messages.hpp"
#include "base/regular_file.hpp"

namespace piclink {
namespace {

// A raw, unbuffered stream over fd, which it then owns; or the reason why none was made.
outcome<file_handle> raw_stream(descriptor fd, const char* mode) {
  file_handle file(::fdopen(fd.get(), mode));
  if (!file) return failed(std::strerror(errno));
  fd.release();  // the stream closes it now
  // Reads go straight into the transfer's buffer, with no copy through a stdio buffer.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

}  // namespace

outcome<opened_source> open_source_file(const std::string& file_path) {
  auto opened = open_without_blocking(file_path);
  if (!opened) return failed(cannot_open(file_path, opened.error().message));
  const int fd = opened->fd.get();
  bool read_in_advance = true;
  switch (opened->kind) {
    case file_kind::regular:
      read_in_advance = opened->size <= read_in_advance_up_to;
      break;
    case file_kind::fifo:
      break;
    case file_kind::character_device:
      if (::isatty(fd)) return failed(cannot_open(file_path, a_terminal));
      break;
    case file_kind::block_device:
      return failed(cannot_open(file_path, a_device));
    case file_kind::other:
      return failed(cannot_open(file_path, not_a_regular_file));
  }
  auto file = raw_stream(std::move(opened->fd), "rb");
  if (!file) return failed(cannot_open(file_path, file.error().message));
#ifdef POSIX_FADV_SEQUENTIAL  // not on macOS
  if (!read_in_advance) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return opened_source{std::move(*file), opened->size, read_in_advance};
}

outcome<std::size_t> read_source(std::FILE* file, char* buffer, std::size_t capacity,
                                 std::chrono::seconds stall_timeout, const std::string& file_path) {
  using clock = std::chrono::steady_clock;
  const int fd = ::fileno(file);
  const auto deadline = clock::now() + stall_timeout;
  for (;;) {
    // A FIFO reads as ended until its first writer comes; poll waits for that writer, and
    // tells an end (the writer gone) from a FIFO not yet written to.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
    if (left.count() <= 0) return failed(source_stalled(file_path, stall_timeout.count()));
    pollfd wanted{fd, POLLIN, 0};
    const int ready =
        ::poll(&wanted, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
    if (ready < 0 && errno != EINTR) return failed(cannot_read(file_path, std::strerror(errno)));
    if (ready <= 0) continue;
    const ssize_t got = ::read(fd, buffer, capacity);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return failed(cannot_read(file_path, std::strerror(errno)));
    }
  }
}

std::string temporary_directory() {
  const char* set = std::getenv("TMPDIR");
  return set != nullptr && *set != '\0' ? set : "/tmp";
}

outcome<file_handle> open_temporary_file(const std::string& directory) {
#ifdef O_TMPFILE
  // A file that never has a name, where the file system can make one.
  descriptor unnamed(::open(directory.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600));
  if (unnamed.get() >= 0) return raw_stream(std::move(unnamed), "w+b");
#endif
  std::string name = directory + "/piclink-XXXXXX";
  descriptor named(::mkstemp(name.data()));
  if (named.get() < 0) return failed(std::strerror(errno));
  ::unlink(name.c_str());
  ::fcntl(named.get(), F_SETFD, FD_CLOEXEC);
  return raw_stream(std::move(named), "w+b");
}

}  // namespace piclink
