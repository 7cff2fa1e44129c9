// What an upload hands to its transport and how it reads the answer, over a transport that
// keeps requests in memory. What libcurl itself decides is in upload_test.cpp.

#include <gtest/gtest.h>

#include <filesystem>

#include "memory_transport.hpp"
#include "scratch_dir.hpp"
#include "upload.hpp"

#ifdef _WIN32
#include "base/windows.hpp"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace piclink {
namespace {

using testing::memory_transport;
using testing::scratch_dir;
using testing::sent_request;

const http_reply success{200, "application/json",
                         R"({"status_code": 200, "image": {"url": "https://img/x.png"}})"};

// A key whose marker must never show up in a result line, whatever fails.
const std::string marked_key = "sekret MARKER-9d2c&k";
constexpr std::string_view key_marker = "MARKER-9d2c";

class UploadOverMemoryTest : public ::testing::Test {
 protected:
  scratch_dir files;
  const std::string image_bytes = std::string("\x89PNG\r\n\x1a\n\0\r\n--x\r\n", 16) + "\xFF";
};

TEST_F(UploadOverMemoryTest, AddsTheKeyAndFormatToTheQueryAndDropsTheFragment) {
  const std::string path = files.write("a.png", image_bytes);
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
      {"NUL", "not a regular file"},
  };
#else
  const std::string fifo = (files.path() / "fifo.png").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string unreadable = files.write("unreadable.png", image_bytes);
  ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
  const file_case cases[] = {
      {missing, "No such file or directory"},
      {files.path().string(), "Is a directory"},
      {fifo, "not a regular file"},
      {unreadable, "Permission denied"},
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
}

TEST_F(UploadOverMemoryTest, TurnsTheReplyOrTheFailureIntoOneEscapedResultLine) {
  const std::string path = files.write("a.png", image_bytes);
  const std::string json = "application/json";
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
    const std::string line = upload_image_and_get_link(marked_key, "http://h/up", path, network);
    if (c.whole) {
      EXPECT_EQ(line, c.expected);
    } else {
      EXPECT_TRUE(line.starts_with(c.expected)) << line;
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    }
    EXPECT_EQ(line.find(key_marker), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace piclink
