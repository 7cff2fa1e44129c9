#include "form/source_file.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "base/messages.hpp"
#include "base/regular_file.hpp"

namespace piclink {

outcome<source_file> open_source_file(const std::string& file_path) {
  auto opened = open_regular_file(file_path);
  if (!opened) return failed(cannot_open(file_path, opened.error().message));
  const int fd = opened->fd.get();
  file_handle file(::fdopen(fd, "rb"));
  if (!file) return failed(cannot_open(file_path, std::strerror(errno)));
  opened->fd.release();  // the stream closes it now
  // Reads go straight into the transfer's buffer, with no copy through a stdio buffer.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
#ifdef POSIX_FADV_SEQUENTIAL  // not on macOS
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return source_file{std::move(file), opened->size};
}

}  // namespace piclink
