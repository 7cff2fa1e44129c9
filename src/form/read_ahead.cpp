#include "form/read_ahead.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "base/messages.hpp"

namespace piclink {
namespace {

// How much is read at a time: as much as a pipe holds.
constexpr std::size_t piece = std::size_t{64} << 10;

// The failure of a source that gives more than limits.most bytes.
unexpected<failure> more_than_most(const std::string& file_path, const source_limits& limits) {
  return failed("cannot upload " + file_path + ": it gave more than " + exact_amount(limits.most) +
                ", the most piclink reads from a pipe or a device");
}

// Writes bytes to file; the reason alone when it cannot.
outcome<void> write_all(std::FILE* file, const char* bytes, std::size_t count) {
  if (std::fwrite(bytes, 1, count, file) != count) return failed(std::strerror(errno));
  return {};
}

}  // namespace

outcome<source_file> read_whole(const source_reader& read, const std::string& file_path,
                                const source_limits& limits) {
  // In memory while it fits: one byte more than the bound tells whether it does. The
  // buffer is not cleared first, so the memory that a small file never reaches is never
  // touched, and costs nothing.
  const std::size_t room = limits.in_memory + 1;
  auto held = std::make_unique_for_overwrite<char[]>(room);
  std::size_t filled = 0;
  while (filled < room) {
    PICLINK_TRY_LET(got, read(held.get() + filled, std::min(room - filled, piece)));
    if (*got == 0) return source_file{nullptr, filled, std::move(held)};
    filled += *got;
    if (filled > limits.most) return more_than_most(file_path, limits);
  }

  // Beyond, in a file that no other program can reach and that goes with its handle.
  const std::string directory = limits.directory.empty() ? temporary_directory() : limits.directory;
  const auto cannot_keep = [&](const failure& why) {
    return failed("cannot keep " + file_path + " in a temporary file in " + directory + ": " +
                  why.message);
  };
  auto file = open_temporary_file(directory);
  if (!file) return cannot_keep(file.error());
  std::FILE* kept = file->get();
  if (auto written = write_all(kept, held.get(), filled); !written) {
    return cannot_keep(written.error());
  }
  std::uint64_t size = filled;
  held.reset();
  std::string buffer(piece, '\0');
  for (;;) {
    PICLINK_TRY_LET(got, read(buffer.data(), buffer.size()));
    if (*got == 0) break;
    size += *got;
    if (size > limits.most) return more_than_most(file_path, limits);
    if (auto written = write_all(kept, buffer.data(), *got); !written) {
      return cannot_keep(written.error());
    }
  }
  if (std::fflush(kept) != 0 || std::fseek(kept, 0, SEEK_SET) != 0) {
    return cannot_keep(failure{std::strerror(errno)});
  }
  return source_file{std::move(*file), size, {}};
}

outcome<source_file> take_content(opened_source opened, const std::string& file_path,
                                  const source_limits& limits) {
  if (!opened.read_in_advance) return source_file{std::move(opened.file), opened.size, {}};
  std::FILE* file = opened.file.get();
  return read_whole(
      [&](char* buffer, std::size_t capacity) {
        return read_source(file, buffer, capacity, limits.stall_timeout, file_path);
      },
      file_path, limits);
}

}  // namespace piclink
