#pragma once

#include <cstdio>
#include <string_view>

namespace piclink {

// Writes UTF-8 text to stream and flushes it, so a reader sees it at once; returns false
// if any of it could not be written (a full disk, a closed pipe or stream), with errno
// saying why. On POSIX systems a descriptor that another program set non-blocking is
// waited on until it takes the text, as a blocking one would be. On Windows, text bound
// for a console goes through the console's UTF-16 interface, so every character shows as
// itself whatever the console's code page; text bound for a file or a pipe is written as
// its UTF-8 bytes, as everywhere else.
bool write_text(std::FILE* stream, std::string_view text);

// Whether stream has an open file or device behind it: a program started with its
// standard output closed would otherwise write into whatever it opens next.
bool stream_is_open(std::FILE* stream);

// Makes a write to a pipe whose reader has gone fail with EPIPE, and one past the file size
// limit (ulimit -f) with EFBIG, which write_text reports, instead of ending the process by
// SIGPIPE or SIGXFSZ before it can say so. For the start of a run; nothing to do on
// Windows.
void let_writes_fail_without_signals();

}  // namespace piclink
