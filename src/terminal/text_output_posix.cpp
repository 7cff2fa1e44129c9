#include "terminal/text_output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace piclink {
namespace {

// Waits until descriptor can take more bytes, or has broken (the next write then says
// why); false, with errno set, if it cannot be waited on.
bool wait_until_writable(int descriptor) {
  pollfd watched{descriptor, POLLOUT, 0};
  for (;;) {
    if (::poll(&watched, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

bool write_text(std::FILE* stream, std::string_view text) {
  // What the C library holds goes first; the text itself bypasses it, so that a
  // descriptor set non-blocking by another program is waited on, not taken for lost.
  if (std::fflush(stream) != 0) return false;
  const int descriptor = fileno(stream);
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0) {
      errno = EIO;  // nothing taken and no reason given: trying again would never end
      return false;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!wait_until_writable(descriptor)) return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool stream_is_open(std::FILE* stream) {
  const int descriptor = fileno(stream);
  return descriptor >= 0 && ::fcntl(descriptor, F_GETFD) != -1;
}

void let_writes_fail_without_signals() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace piclink
