/*
 * Reports stream output failures to the caller, including those that surface only at the flush.
 */
#include "text_output.hpp"

#include <fcntl.h>
#include <signal.h>

namespace piclink {

bool write_text(std::FILE* stream, std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return std::fflush(stream) == 0 && written;
}

bool stream_is_open(std::FILE* stream) {
  const int descriptor = fileno(stream);
  return descriptor >= 0 && ::fcntl(descriptor, F_GETFD) != -1;
}

// By default SIGPIPE would end the process; ignored, the write fails with EPIPE.
void let_broken_pipes_fail_writes() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace piclink
