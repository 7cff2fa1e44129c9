#pragma once
// Reading a source whole before its request starts, so that its length can be announced:
// a pipe, a device, or a small file whose reported size may not be true.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "base/failure.hpp"
#include "form/source_file.hpp"
#include "transport/transfer_limits.hpp"

namespace piclink {

// The bounds on reading a source in advance.
struct source_limits {
  // Kept in memory up to this many bytes: a screenshot fits. Beyond, in a temporary file.
  std::size_t in_memory = std::size_t{4} << 20;
  // Refused beyond this many bytes, so that an endless device (/dev/zero) ends.
  std::uint64_t most = std::uint64_t{1} << 30;
  // Given up when no byte comes for this long, as a transfer in which no data moves is.
  std::chrono::seconds stall_timeout = transfer_limits{}.stall_timeout;
  // Where the temporary file goes; empty for temporary_directory().
  std::string directory;
};

// Copies up to capacity next bytes of a source into buffer and returns how many, 0 at its
// end; or says why it cannot.
using source_reader = std::function<outcome<std::size_t>(char* buffer, std::size_t capacity)>;

// Reads a source with read to its end: into memory up to limits.in_memory bytes, then into
// a temporary file. Fails with read's own failure, when it gives more than limits.most
// bytes, or when the temporary file cannot be made or written; file_path names it.
outcome<source_file> read_whole(const source_reader& read, const std::string& file_path,
                                const source_limits& limits);

// The content of an opened file as the body reads it: the file itself, streamed, or what
// read_whole reads of it with read_source first.
outcome<source_file> take_content(opened_source opened, const std::string& file_path,
                                  const source_limits& limits);

}  // namespace piclink
