#pragma once
// Opening the file an upload sends, and reading a source that has to be read in advance.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/c_handle.hpp"
#include "base/failure.hpp"

namespace piclink {

// Owns a C stream, closed when let go.
using file_handle = c_handle<std::FILE, &std::fclose>;

// A regular file that reports at most this many bytes is read whole before its request
// starts: it costs nothing, and the size that a pseudo-file reports (0 under /proc, 4096
// under /sys) is no promise of what it holds.
inline constexpr std::uint64_t read_in_advance_up_to = std::uint64_t{64} << 10;

// A path opened for an upload, of which nothing has been read yet.
struct opened_source {
  file_handle file;        // open for raw, unbuffered reading
  std::uint64_t size = 0;  // the size the system reported: what a file streamed announces
  // Whether the content is read whole before the request starts (a pipe, a device, a
  // small file) rather than as the body is sent (a regular file of more than
  // read_in_advance_up_to bytes).
  bool read_in_advance = false;
};

// The content of an upload's file as its body reads it: from file (the file itself,
// streamed, or the temporary file that holds what was read in advance) or, where file is
// empty, from held in memory.
struct source_file {
  file_handle file;
  std::uint64_t size = 0;        // the bytes announced
  std::unique_ptr<char[]> held;  // size bytes, where file is empty
};

// Opens file_path for reading as raw bytes, without blocking and without reading. A
// regular file, a pipe or FIFO, and (on POSIX systems) a character device other than a
// terminal are opened; a directory, a terminal or console and other devices are refused.
// A failure says "cannot open <file_path>: <reason>".
outcome<opened_source> open_source_file(const std::string& file_path);

// Reads up to capacity next bytes of a source opened with read_in_advance into buffer and
// returns how many, 0 at its end. Waits for a pipe's writer at most stall_timeout; past it,
// or on a read error, fails with a line that names file_path.
outcome<std::size_t> read_source(std::FILE* file, char* buffer, std::size_t capacity,
                                 std::chrono::seconds stall_timeout, const std::string& file_path);

// The directory in which what is read in advance and does not fit in memory is kept:
// TMPDIR where it is set, else /tmp; on Windows, the folder GetTempPath gives (TMP, TEMP).
std::string temporary_directory();

// A new file in directory, open for reading and writing, that no name reaches and that is
// gone once closed (unlinked at once, O_TMPFILE, or delete-on-close); or the reason alone
// why none can be made.
outcome<file_handle> open_temporary_file(const std::string& directory);

}  // namespace piclink
