#include "form/form_body.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "form/read_ahead.hpp"
#include "scratch_dir.hpp"

#ifdef __GLIBC__
#include <sys/types.h>
#endif

namespace piclink {
namespace {

using testing::scratch_dir;

// Opens path as a body between "HEAD" and "TAIL", read in advance where it would be.
form_body body_of(const std::string& path, const source_limits& limits = {}) {
  return form_body("HEAD", take_content(open_source_file(path).value(), path, limits).value(),
                   "TAIL", path);
}

// Reads the whole body in pieces of the given size; stops at the first failure, and
// keeps its message in failure when given.
std::string drain(form_body& body, std::size_t piece, std::string* failure = nullptr) {
  std::string out;
  std::string buffer(piece, '\0');
  for (;;) {
    const auto got = body.read(buffer.data(), piece);
    if (!got) {
      if (failure != nullptr) *failure = got.error().message;
      return out + "<failed>";
    }
    if (*got == 0) return out;
    out.append(buffer.data(), *got);
  }
}

TEST(FormBody, StreamsHeadFileAndTailInAnyPieceSizeAndRewinds) {
  scratch_dir dir;
  source_limits spilling;  // what is read in advance goes to a temporary file beyond 1000 bytes
  spilling.in_memory = 1000;
  spilling.directory = dir.path().string();
  const struct {
    const char* name;
    std::size_t size;
    source_limits limits;
  } cases[] = {
      {"empty", 0, {}},
      {"small: read in advance into memory", 10000, {}},
      {"small: read in advance into a temporary file", 10000, spilling},
      {"large: streamed", 100000, {}},
  };
  for (const auto& c : cases) {
    std::string content(c.size, '\0');
    for (std::size_t at = 0; at < c.size; ++at) content[at] = static_cast<char>(at % 251);
    const std::string path = dir.write("a.png", content);
    for (const std::size_t piece : {1u, 3u, 4u, 5u, 4096u, 65536u}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      form_body body = body_of(path, c.limits);
      EXPECT_EQ(body.size(), 8u + content.size());
      EXPECT_TRUE(drain(body, piece) == "HEAD" + content + "TAIL");
      ASSERT_TRUE(body.rewind());
      EXPECT_TRUE(drain(body, piece) == "HEAD" + content + "TAIL");
    }
  }
}

TEST(FormBody, FailsWhenAStreamedFileChangesSizeWhileItIsSent) {
  scratch_dir dir;
  const struct {
    std::string_view name;
    std::size_t size_at_open, read_before, size_after;  // the file's, and bytes read before
    std::string drained, failure;  // what reading on in pieces of 100 gives, and why it stops
  } cases[] = {
      {"shrank", 100000, 100, 50000, std::string(49900, 'x') + "<failed>",
       " shrank while it was being uploaded"},
      {"grew", 100000, 0, 100001, "HEAD" + std::string(99996, 'x') + "<failed>",
       " grew while it was being uploaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path =
        dir.write(std::string(c.name) + ".png", std::string(c.size_at_open, 'x'));
    form_body body = body_of(path);
    std::string before(c.read_before, '\0');
    ASSERT_EQ(body.read(before.data(), before.size()).value(), c.read_before);
    std::filesystem::resize_file(path, c.size_after);
    std::string failure;
    EXPECT_EQ(drain(body, 100, &failure), c.drained);
    EXPECT_EQ(failure, path + c.failure);
  }
}

TEST(FormBody, SendsAPseudoFileAsItReadsNotAsItsReportedSize) {
  // /proc reports 0 bytes and /sys a page for what holds a few; each is read whole first.
  for (const char* path : {"/proc/version", "/sys/devices/system/cpu/online"}) {
    if (!std::filesystem::exists(path)) continue;
    SCOPED_TRACE(path);
    const std::string content = testing::read_file(path);
    ASSERT_FALSE(content.empty());
    form_body body = body_of(path);
    EXPECT_EQ(body.size(), 8u + content.size());
    EXPECT_EQ(drain(body, 7), "HEAD" + content + "TAIL");
  }
}

#ifdef __GLIBC__
// A stream that gives good bytes and then fails with EIO, as a failing disk does.
struct failing_stream {
  std::size_t good;  // bytes given before the failure
  static ssize_t read(void* cookie, char* buffer, std::size_t size) {
    auto& stream = *static_cast<failing_stream*>(cookie);
    if (stream.good == 0) {
      errno = EIO;
      return -1;
    }
    const std::size_t count = std::min(size, stream.good);
    std::fill_n(buffer, count, 'x');
    stream.good -= count;
    return static_cast<ssize_t>(count);
  }
};

TEST(FormBody, AReadErrorFailsTheBodyWhereverTheFileIsAtItsEnd) {
  const struct {
    const char* name;
    std::size_t size, good;  // the size announced, and the bytes read before the failure
  } cases[] = {
      {"in the middle", 200000, 100000},
      {"where the file should end", 200000, 200000},
      {"in an empty file", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    failing_stream stream{c.good};
    file_handle file(fopencookie(&stream, "rb", {failing_stream::read, nullptr, nullptr, nullptr}));
    ASSERT_TRUE(file);
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    form_body body("HEAD", source_file{std::move(file), c.size, {}}, "TAIL", "a.png");
    std::string failure;
    const std::string drained = drain(body, 65536, &failure);
    EXPECT_TRUE(drained.ends_with("<failed>"));
    EXPECT_LE(drained.size(), 4 + c.good + 8);
    EXPECT_EQ(failure, "cannot read a.png: Input/output error");
  }
}
#endif

}  // namespace
}  // namespace piclink
