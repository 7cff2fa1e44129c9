// What an upload hands to its transport and how it reads the answer, over a transport that
// keeps requests in memory. What libcurl itself decides is in upload_test.cpp.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "memory_transport.hpp"
#include "scratch_dir.hpp"
#include "upload.hpp"

#ifdef _WIN32
#include "base/windows.hpp"
#else
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace piclink {
namespace {

using testing::memory_transport;
using testing::scratch_dir;
using testing::sent_request;

// A complete positive answer: the HTTP status and the JSON's own status_code are both 200, and
// image.url holds the link that becomes the result line. The "other status" case below sends this
// same body under 503 to show that the HTTP status alone is enough to fail an upload.
const http_reply success{200, "application/json",
                         R"({"status_code": 200, "image": {"url": "https://img/x.png"}})"};

// A key whose marker must never show up in a result line, whatever fails.
const std::string marked_key = "sekret MARKER-9d2c&k";
// Made only of letters, digits and a hyphen, which query encoding leaves unchanged. The search
// therefore finds the key both as given and in its encoded form, sekret+MARKER-9d2c%26k.
constexpr std::string_view key_marker = "MARKER-9d2c";

// GoogleTest builds a new fixture for each test, so no test sees another's members.
class UploadOverMemoryTest : public ::testing::Test {
 protected:
  scratch_dir files;
  // The explicit length 16 keeps the NUL in the middle, where a plain C string would end. The
  // bytes after it look like the start of a multipart delimiter, and 0xFF is never valid UTF-8, so
  // any treatment of the content as text or as framing would show.
  const std::string image_bytes = std::string("\x89PNG\r\n\x1a\n\0\r\n--x\r\n", 16) + "\xFF";
};

TEST_F(UploadOverMemoryTest, AddsTheKeyAndFormatToTheQueryAndDropsTheFragment) {
  const std::string path = files.write("a.png", image_bytes);
  // The new parameters go before any fragment and join an existing query with one "&"; a bare "?"
  // or a trailing "&" gets no second separator. An empty key still sends "key=". In the last case
  // the "?" follows "#", so it belongs to the fragment and the address has no query yet.
  const struct {
    std::string key, url, sent;
  } cases[] = {
      {"K3y", "https://h/api/1/upload", "https://h/api/1/upload?key=K3y&format=json"},
      {"a b&c", "http://h/up?x=1#frag", "http://h/up?x=1&key=a+b%26c&format=json"},
      {"k/=?", "http://h/up?", "http://h/up?key=k%2F%3D%3F&format=json"},
      {"", "http://h/up?x=1&", "http://h/up?x=1&key=&format=json"},
      {"caf\xC3\xA9~-._", "http://h:8080/#a?b", "http://h:8080/?key=caf%C3%A9~-._&format=json"},
  };
  for (const auto& c : cases) {
    // A new transport for each case, so that index 0 below is this case's request.
    memory_transport network(success);
    EXPECT_EQ(upload_image_and_get_link(c.key, c.url, path, network), "https://img/x.png");
    ASSERT_EQ(network.requests().size(), 1u);
    EXPECT_EQ(network.requests()[0].url, c.sent);
  }
}

TEST_F(UploadOverMemoryTest, SendsTheFileAsOnePartNamedByItsFinalComponentUnderAFreshBoundary) {
  std::filesystem::create_directory(files.path() / "sub");
  const struct {
    std::string name, bytes, filename;
  } cases[] = {
#ifdef _WIN32
      // Windows names hold no quote and no line break, and '\\' separates too.
      {"sub\\my photo.png", image_bytes, "my photo.png"},
      {"empty.png", "", "empty.png"},
      {"sub/big.png", std::string(10000, 'x'), "big.png"},
      // Windows opens "dot.png" for "dot.png.", and the form names what it opened.
      {"dot.png.", image_bytes, "dot.png"},
      {"sub\\space.png ", "", "space.png"},
#else
      {"sub/my \"photo\".png", image_bytes, "my %22photo%22.png"},
      {"empty.png", "", "empty.png"},
      {"line\r\nbreak\\caf\xC3\xA9.png", std::string(10000, 'x'),
       "line%0D%0Abreak\\caf\xC3\xA9.png"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename);
    const std::string path = files.write(c.name, c.bytes);
    memory_transport network(success, 3000);
    std::uint64_t last_sent = 0, last_total = 1;
    const progress_callback progress = [&](std::uint64_t sent, std::uint64_t total) {
      last_sent = sent;
      last_total = total;
    };
    upload_image_and_get_link("k", "http://h/up", path, network, progress);
    upload_image_and_get_link("k", "http://h/up", path, network);

    ASSERT_EQ(network.requests().size(), 2u);
    const sent_request& sent = network.requests()[0];
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_TRUE(sent.content_type.starts_with(prefix)) << sent.content_type;
    const std::string boundary = sent.content_type.substr(prefix.size());
    EXPECT_EQ(sent.body, "--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"source\"; filename=\"" +
                             c.filename + "\"\r\n\r\n" + c.bytes + "\r\n--" + boundary + "--\r\n");
    EXPECT_EQ(sent.announced, sent.body.size());
    EXPECT_EQ(last_sent, last_total);
    EXPECT_NE(network.requests()[1].content_type, sent.content_type);
  }
}

#ifdef _WIN32
TEST_F(UploadOverMemoryTest, OpensAPathLongerThan260CharactersWhateverTheMachineSetting) {
  // Made through \\?\ paths, as the test's own file functions would need the setting.
  std::string path = files.path().string();
  for (int level = 0; level < 3; ++level) {
    path += "\\" + std::string(100, static_cast<char>('a' + level));
    ASSERT_TRUE(CreateDirectoryW(system_path(path).c_str(), nullptr)) << GetLastError();
  }
  path += "\\long.png";
  const HANDLE file = CreateFileW(system_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD written = 0;
  const BOOL wrote = WriteFile(file, image_bytes.data(), static_cast<DWORD>(image_bytes.size()),
                               &written, nullptr);
  CloseHandle(file);
  ASSERT_TRUE(wrote);

  memory_transport network(success);
  EXPECT_EQ(upload_image_and_get_link("k", "http://h/up", path, network), "https://img/x.png");
  ASSERT_EQ(network.requests().size(), 1u);
  EXPECT_NE(network.requests()[0].body.find("filename=\"long.png\"\r\n\r\n" + image_bytes),
            std::string::npos);
}
#endif

TEST_F(UploadOverMemoryTest, ReportsAFileThatCannotBeOpenedAndSendsNothing) {
  const std::string missing = (files.path() / "missing.png").string();
  struct file_case {
    std::string path, reason;
  };
#ifdef _WIN32
  const file_case cases[] = {
      {missing, system_message(ERROR_FILE_NOT_FOUND)},
      {files.path().string(), "Is a directory"},
      {"NUL", "it is a device, not a file or a pipe"},
  };
#else
  const std::string unreadable = files.write("unreadable.png", image_bytes);
  ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
  // A terminal: the side of a pseudo-terminal that a program reads.
  const int controller = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(controller, 0);
  ASSERT_EQ(::grantpt(controller), 0);
  ASSERT_EQ(::unlockpt(controller), 0);
  const std::string terminal = ::ptsname(controller);
  const file_case cases[] = {
      {missing, "No such file or directory"},
      {files.path().string(), "Is a directory"},
      {unreadable, "Permission denied"},
      {terminal, "it is a terminal; send the image through a pipe instead"},
  };
#endif
  for (const auto& c : cases) {
#ifndef _WIN32
    // Permissions do not stop root.
    if (c.path == unreadable && ::geteuid() == 0) continue;
#endif
    memory_transport network(success);
    EXPECT_EQ(upload_image_and_get_link("k", "http://h/up", c.path, network),
              "Error: cannot open " + c.path + ": " + c.reason);
    EXPECT_TRUE(network.requests().empty()) << c.path;
  }
#ifndef _WIN32
  ::close(controller);
#endif
}

// A source that is not a regular file, made for a case, and what its upload must give.
struct source_case {
  std::string name;
  std::string path;          // what is uploaded
  std::string content;       // what it gives, when it is uploaded
  std::string failure = {};  // the line instead, when it is not: nothing is then sent
};

// The bounds of the cases: a short stall limit and 8 MiB at most.
source_limits quick_sources() {
  source_limits limits;
  limits.stall_timeout = std::chrono::seconds(1);
  limits.most = 8 << 20;
  return limits;
}

// Checks that each case uploads its content whole, with its length announced and its file
// name the path's final component, or fails with its line and sends nothing, within the
// stall limit.
void expect_uploads(const std::vector<source_case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    memory_transport network(success);
    const auto started = std::chrono::steady_clock::now();
    const std::string line =
        upload_image_and_get_link("k", "http://h/up", c.path, network, {}, quick_sources());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    if (!c.failure.empty()) {
      EXPECT_EQ(line, c.failure);
      EXPECT_TRUE(network.requests().empty());
      continue;
    }
    EXPECT_EQ(line, "https://img/x.png");
    if (network.requests().size() != 1) {
      ADD_FAILURE() << network.requests().size() << " requests";
      continue;  // the other cases still run, so that no writer is left waiting
    }
    const sent_request& sent = network.requests()[0];
    const std::string filename = std::filesystem::path(c.path).filename().string();
    const std::string boundary = sent.content_type.substr(sent.content_type.find('=') + 1);
    // Compared, not printed: a failure would show megabytes.
    EXPECT_TRUE(sent.body ==
                "--" + boundary +
                    "\r\nContent-Disposition: form-data; name=\"source\"; filename=\"" + filename +
                    "\"\r\n\r\n" + c.content + "\r\n--" + boundary + "--\r\n")
        << sent.body.size() << " bytes sent";
    EXPECT_EQ(sent.announced, sent.body.size());
  }
}

// The bytes of a picture piped in: 5 MiB, more than is kept in memory.
std::string piped_picture() {
  std::string bytes(5 << 20, '\0');
  for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<char>(at % 253);
  return bytes;
}

#ifndef _WIN32
TEST_F(UploadOverMemoryTest, ReadsAPipeOrADeviceWholeFirstAndSendsItWithItsLength) {
  const std::string picture = piped_picture();
  std::signal(SIGPIPE, SIG_IGN);  // as piclink has it
  // A pipe named as process substitution names it, written meanwhile and closed.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::thread pipe_writer([&] {
    for (std::size_t at = 0; at < picture.size();) {
      const ssize_t wrote = ::write(ends[1], picture.data() + at, picture.size() - at);
      if (wrote <= 0) break;
      at += static_cast<std::size_t>(wrote);
    }
    ::close(ends[1]);
  });
  // A FIFO whose writer comes only once the upload waits for it.
  const std::string fifo = (files.path() / "fifo.png").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread fifo_writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Opened without blocking, so that a failed case cannot leave the writer waiting.
    for (int attempt = 0; attempt < 500; ++attempt) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        EXPECT_EQ(::write(fd, image_bytes.data(), image_bytes.size()),
                  static_cast<ssize_t>(image_bytes.size()));
        ::close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const std::string unwritten = (files.path() / "unwritten.png").string();
  ASSERT_EQ(::mkfifo(unwritten.c_str(), 0600), 0);
  std::vector<source_case> cases = {
      {"a pipe", "/dev/fd/" + std::to_string(ends[0]), picture},
      {"a FIFO", fifo, image_bytes},
      {"an empty device", "/dev/null", ""},
      {"an endless device", "/dev/zero", "",
       "Error: cannot upload /dev/zero: it gave more than 8 MiB, the most piclink reads from a "
       "pipe or a device"},
      {"a FIFO that nobody writes to", unwritten, "",
       "Error: no data came from " + unwritten + " for 1 s, so the upload was given up"},
  };
  if (std::filesystem::exists("/proc/self/mem")) {
    // Reports 0 bytes, and every read of its first page fails.
    cases.push_back({"a file that fails to read", "/proc/self/mem", "",
                     "Error: cannot read /proc/self/mem: Input/output error"});
  }
  expect_uploads(cases);
  ::close(ends[0]);  // a writer that a failed case left writing stops
  pipe_writer.join();
  fifo_writer.join();

  // An endpoint that is no web address is reported at once: the FIFO is not waited on.
  memory_transport network(success);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(upload_image_and_get_link("k", "h/up", unwritten, network, {}, quick_sources()),
            "Error: the endpoint address must begin with http:// or https://: h/up");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
}
#else
TEST_F(UploadOverMemoryTest, ReadsANamedPipeWholeFirstAndSendsItWithItsLength) {
  const std::string picture = piped_picture();
  // A pipe server for each case, which writes what it is given (nothing: it only waits)
  // once piclink has connected, and closes its end.
  const auto serve = [](const std::string& name, const std::string* bytes) {
    const HANDLE pipe = CreateNamedPipeW(to_wide(name).c_str(), PIPE_ACCESS_OUTBOUND,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
    EXPECT_NE(pipe, INVALID_HANDLE_VALUE);
    return std::thread([pipe, bytes] {
      if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
        if (bytes != nullptr) {
          for (std::size_t at = 0; at < bytes->size();) {
            DWORD wrote = 0;
            const auto count = static_cast<DWORD>(std::min<std::size_t>(bytes->size() - at, 65536));
            if (!WriteFile(pipe, bytes->data() + at, count, &wrote, nullptr)) break;
            at += wrote;
          }
          FlushFileBuffers(pipe);
        } else {
          Sleep(2000);  // longer than the stall limit
        }
      }
      DisconnectNamedPipe(pipe);
      CloseHandle(pipe);
    });
  };
  const std::string unique = std::to_string(GetCurrentProcessId());
  const std::string written = "\\\\.\\pipe\\piclink-test-written-" + unique;
  const std::string silent = "\\\\.\\pipe\\piclink-test-silent-" + unique;
  std::thread writer = serve(written, &picture);
  std::thread waiter = serve(silent, nullptr);
  expect_uploads({
      {"a named pipe", written, picture},
      {"a named pipe that nobody writes to", silent, "",
       "Error: no data came from " + silent + " for 1 s, so the upload was given up"},
  });
  writer.join();
  waiter.join();
}
#endif

TEST_F(UploadOverMemoryTest, TurnsTheReplyOrTheFailureIntoOneEscapedResultLine) {
  const std::string path = files.write("a.png", image_bytes);
  const std::string json = "application/json";
  // An outcome holds either a reply or a failure, so one table covers both ways to a result line.
  // A status_code of "200" as text does not count as success: that case reports its status_txt.
  // The latin1 byte E9 comes out as the UTF-8 bytes C3 A9, and control characters come out as
  // visible escapes, whether they were in the link or in the transport's message.
  const struct {
    const char* name;
    outcome<http_reply> answer;
    std::string expected;
    bool whole = true;  // false: expected is the start of the line
  } cases[] = {
      {"link", success, "https://img/x.png"},
      {"link with controls",
       http_reply{200, json, R"({"status_code": 200, "image": {"url": "https://x/\n\u001b[2J"}})"},
       "https://x/\\n\\x1b[2J"},
      {"other status", http_reply{503, json, success.body},
       "Error: Request failed with status code 503"},
      {"refusal", http_reply{200, json, R"({"status_code": 400, "status_txt": "Invalid API key"})"},
       "Error: Invalid API key"},
      {"status code as text",
       http_reply{200, json, R"({"status_code": "200", "status_txt": "Not stored"})"},
       "Error: Not stored"},
      {"refusal without text", http_reply{200, json, R"({"status_code": 500})"},
       "Error: Unknown Error"},
      {"image not an object",
       http_reply{200, json, R"({"status_code": 200, "image": "https://img/x.png"})"},
       "Error: the reply's \"image\" is string, not an object"},
      {"html", http_reply{200, "text/html", "<html>\n<b>busy</b>"},
       "Error: the reply is not valid JSON: parse error at line 1", false},
      {"charset of the reply",
       http_reply{200, "application/json; charset=latin1",
                  "{\"status_code\":400,\"status_txt\":\"\xE9\"}"},
       "Error: \xC3\xA9"},
      {"transport failure", failed("Send failure: Connection reset by peer"),
       "Error: Send failure: Connection reset by peer"},
      {"transport failure over lines", failed("first\r\nsecond\x1b[2J"),
       "Error: first\\r\\nsecond\\x1b[2J"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    memory_transport network(c.answer);
    // The key is part of the address handed to the transport, so every case, failures included,
    // has a chance to leak it into the line.
    const std::string line = upload_image_and_get_link(marked_key, "http://h/up", path, network);
    if (c.whole) {
      EXPECT_EQ(line, c.expected);
    } else {
      EXPECT_TRUE(line.starts_with(c.expected)) << line;
      // A match of the start says nothing about the rest, so the line breaks are checked here; the
      // whole-line cases exclude them by their expected text.
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    }
    EXPECT_EQ(line.find(key_marker), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace piclink
