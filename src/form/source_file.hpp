#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/c_handle.hpp"
#include "base/failure.hpp"

namespace piclink {

// Owns a C stream, closed when let go.
using file_handle = c_handle<std::FILE, &std::fclose>;

// A regular file opened for raw, unbuffered reading, with its size when opened.
struct source_file {
  file_handle file;
  std::uint64_t size = 0;
};

// Opens file_path for reading as raw bytes. Anything but a regular file (a directory, a
// FIFO, a device) is refused without blocking. A failure says
// "cannot open <file_path>: <reason>".
outcome<source_file> open_source_file(const std::string& file_path);

}  // namespace piclink
