#include "form/form_body.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "scratch_dir.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace piclink {
namespace {

using testing::scratch_dir;

// Opens path as a body between "HEAD" and "TAIL".
form_body body_of(const std::string& path) {
  return form_body("HEAD", open_source_file(path).value(), "TAIL", path);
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
  const std::string content(10000, 'x');
  for (const std::size_t piece : {1u, 3u, 4u, 5u, 4096u, 65536u}) {
    SCOPED_TRACE(piece);
    form_body body = body_of(dir.write("a.png", content));
    EXPECT_EQ(body.size(), 8u + content.size());
    EXPECT_EQ(drain(body, piece), "HEAD" + content + "TAIL");
    ASSERT_TRUE(body.rewind());
    EXPECT_EQ(drain(body, piece), "HEAD" + content + "TAIL");
  }
  form_body empty = body_of(dir.write("empty.png", ""));
  EXPECT_EQ(drain(empty, 2), "HEADTAIL");
}

TEST(FormBody, FailsWhenTheFileChangesSizeWhileItIsSent) {
  scratch_dir dir;
  const struct {
    std::string_view name;
    std::size_t size_at_open, read_before, size_after;  // the file's, and bytes read before
    std::string drained, failure;  // what reading on in pieces of 100 gives, and why it stops
  } cases[] = {
      {"shrank", 1000, 100, 500, std::string(400, 'x') + "<failed>",
       " shrank while it was being uploaded"},
      {"grew", 500, 0, 501, "HEAD" + std::string(496, 'x') + "<failed>",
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
  if (std::filesystem::exists("/proc/self/status")) {
    // Reports 0 bytes and has content: its size cannot be announced.
    form_body body = body_of("/proc/self/status");
    std::string failure;
    EXPECT_EQ(drain(body, 100, &failure), "<failed>");
    EXPECT_EQ(failure,
              "cannot upload /proc/self/status: its size cannot be known in advance (it reports "
              "0 bytes but has content, as files under /proc do)");
  }
}

#ifndef _WIN32
TEST(OpenSourceFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
  scratch_dir dir;
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto opened = open_source_file(fifo);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message, "cannot open " + fifo + ": not a regular file");
}
#endif

}  // namespace
}  // namespace piclink
