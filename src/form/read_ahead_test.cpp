/*
 * Tests read_whole against generated sources and a scratch directory. Each source yields a
 * repeating byte pattern, so content can be checked at any offset whether it ended up in memory or
 * in a temporary file. One test walks sizes around the limits that must succeed; the other
 * provokes failures and compares their exact messages. Both check that the directory is left
 * empty.
 */
#include "form/read_ahead.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>

#include "base/messages.hpp"
#include "scratch_dir.hpp"

#ifdef _WIN32
#include "base/windows.hpp"
#endif

namespace piclink {
namespace {

using testing::scratch_dir;

// The byte at offset of a pattern source.
char pattern_at(std::uint64_t offset) { return static_cast<char>(offset % 251); }

// A source of count bytes of the pattern, given at most piece bytes at a time, that then
// fails with failure where one is given, or ends.
source_reader pattern_source(std::uint64_t count, std::size_t piece, std::string failure = {}) {
  // The position lives in the closure, so one reader object carries on from call to call and
  // serves a single pass.
  return [count, piece, failure, given = std::uint64_t{0}](
             char* buffer, std::size_t capacity) mutable -> outcome<std::size_t> {
    // Never more than is left, so count - given cannot wrap below zero; n is 0 only at the end if
    // capacity and piece are not.
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>({count - given, capacity, piece}));
    if (n == 0 && !failure.empty()) return failed(failure);
    for (std::size_t at = 0; at < n; ++at) buffer[at] = pattern_at(given + at);
    given += n;
    return n;
  };
}

// What a source read in advance holds, from memory or from its file.
std::string content_of(source_file& source) {
  if (!source.file) return std::string(source.held.get(), static_cast<std::size_t>(source.size));
  // Room for one byte more than announced, so a file that holds too much shows up as a longer
  // string. Reading starts at the stream's current position, which read_whole must have set back
  // to the start.
  std::string bytes(static_cast<std::size_t>(source.size) + 1, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), source.file.get()));
  return bytes;
}

class ReadAheadTest : public ::testing::Test {
 protected:
  ReadAheadTest() {
    limits.in_memory = 100000;
    limits.most = 1 << 20;
    limits.directory = temporary.path().string();
  }
  scratch_dir temporary;
  source_limits limits;
};

TEST_F(ReadAheadTest, KeepsWhatFitsInMemoryAndTheRestInAFileWithoutAName) {
  // Both bounds are inclusive: 100000 bytes still stay in memory, 100001 need the file, and 1 <<
  // 20 is exactly the most allowed.
  for (const std::uint64_t size : {0u, 1u, 100000u, 100001u, 1u << 20}) {
    // Pieces of 7 bytes make every read short, which must not be taken for the end.
    for (const std::size_t piece : {7u, 65536u}) {
      SCOPED_TRACE(std::to_string(size) + " bytes in pieces of " + std::to_string(piece));
      {
        auto source = read_whole(pattern_source(size, piece), "src", limits);
        ASSERT_TRUE(source) << source.error().message;
        EXPECT_EQ(source->size, size);
        EXPECT_EQ(source->file != nullptr, size > limits.in_memory);
        const std::string content = content_of(*source);
        // Stops here on a wrong length, as the loop below indexes content up to size.
        ASSERT_EQ(content.size(), size);
        // Counted rather than expected byte by byte, so that bad content reports one failure, not
        // up to a million.
        std::size_t wrong = 0;
        for (std::size_t at = 0; at < size; ++at) wrong += content[at] != pattern_at(at);
        EXPECT_EQ(wrong, 0u);
#ifndef _WIN32
        // The temporary file never had a name that anyone could open.
        EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
#endif
      }
      // On Windows, it has one while it is open, and none once it is closed.
      EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
    }
  }
}

TEST_F(ReadAheadTest, FailsBeyondTheMostOrWhereTheSourceOrTheTemporaryFileFails) {
  const auto endless = std::numeric_limits<std::uint64_t>::max();
  source_limits little = limits;
  // Far below in_memory, so this bound is hit before any file is needed.
  little.most = 1000;
  source_limits nowhere = limits;
  nowhere.directory = (temporary.path() / "missing").string();
#ifdef _WIN32
  const std::string missing_directory = system_message(ERROR_PATH_NOT_FOUND);
#else
  const std::string missing_directory = "No such file or directory";
#endif
  // The complete message, which read_whole has to pass on without wrapping it again.
  const std::string read_error = cannot_read("src", "Input/output error");
  const struct {
    const char* name;
    source_reader source;
    // A reference, so the limits named in the cases must outlive the loop.
    const source_limits& limits;
    std::string failure;
  } cases[] = {
      {"an endless source", pattern_source(endless, 65536), limits,
       "cannot upload src: it gave more than 1 MiB, the most piclink reads from a pipe or a "
       "device"},
      {"one byte beyond the most, in memory", pattern_source(1001, 65536), little,
       "cannot upload src: it gave more than 1000 bytes, the most piclink reads from a pipe or a "
       "device"},
      {"a read error before any byte", pattern_source(0, 65536, read_error), limits, read_error},
      {"a read error past memory", pattern_source(200000, 65536, read_error), limits, read_error},
      {"no temporary file", pattern_source(200000, 65536), nowhere,
       "cannot keep src in a temporary file in " + nowhere.directory + ": " + missing_directory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = read_whole(c.source, "src", c.limits);
    ASSERT_FALSE(source);
    EXPECT_EQ(source.error().message, c.failure);
    // Also holds for the cases that fail after more than in_memory bytes, when a temporary file
    // was already in use.
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
  }
}

}  // namespace
}  // namespace piclink
