#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/failure.hpp"

namespace piclink {

// Closes a C stream.
struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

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
