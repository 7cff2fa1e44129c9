#include "upload.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string_view>
#include <thread>
#include <vector>

#include "base/ascii.hpp"
#include "form/multipart.hpp"
#include "http/curl_run.hpp"
#include "http/transfer.hpp"
#include "piclink_version.hpp"
#include "test_server.hpp"

namespace piclink {
namespace {

using nlohmann::json;
using testing::parse_request;
using testing::recorded_request;
using testing::scratch_dir;
using testing::scripted_server;

const json success_reply = {{"status_code", 200}, {"image", {{"url", "https://img/x.png"}}}};

// A reply step of the scripted server with a JSON body.
json reply_step(const json& body, int status = 200) {
  return {{"status", status},
          {"headers", {{"Content-Type", "application/json"}}},
          {"body", body.dump()}};
}

// libcurl's global state for the tests, as the program's entry sets it up.
const curl_library& test_library() {
  static const curl_library library;
  return library;
}

// A run for the tests that make a transfer themselves.
curl_run& test_run() {
  test_library();  // made first, so gone last
  static curl_run run;
  return run;
}

// Uploads over libcurl, as the program does, within limits.
std::string upload_over_curl(const std::string& key, const std::string& url,
                             const std::string& file_path, const transfer_limits& limits = {},
                             const progress_callback& progress = {}) {
  curl_transport network(test_library(), limits);
  return upload_image_and_get_link(key, url, file_path, network, progress);
}

// Limits short enough for tests that wait on a silent server.
transfer_limits quick_limits() {
  transfer_limits limits;
  limits.connect_timeout = std::chrono::milliseconds(2000);
  limits.stall_timeout = std::chrono::seconds(1);
  return limits;
}

// A key whose marker must never show up in any output, whatever fails.
const std::string marked_key = "sekret MARKER-9d2c&k";
constexpr std::string_view key_marker = "MARKER-9d2c";

// Uploads file with marked_key and returns the line, checking that it is one line and
// that neither it nor anything written to stdout or stderr during the upload holds the key.
std::string upload_with_marked_key(const std::string& url, const std::string& file,
                                   const transfer_limits& limits) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const std::string line = upload_over_curl(marked_key, url, file, limits);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
  EXPECT_EQ(line.find(key_marker), std::string::npos) << line;
  EXPECT_EQ(out.find(key_marker), std::string::npos) << out;
  EXPECT_EQ(err.find(key_marker), std::string::npos) << err;
  return line;
}

class UploadTest : public ::testing::Test {
 protected:
  scratch_dir files;
  const std::string image_bytes = std::string("\x89PNG\r\n\x1a\n\0\r\n--x\r\n", 16) + "\xFF";
};

// Writes bytes to the file descriptor fd from a thread of its own, and closes it.
std::thread write_in_background(int fd, const std::string& bytes) {
  return std::thread([fd, &bytes] {
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t wrote = ::write(fd, bytes.data() + at, bytes.size() - at);
      if (wrote <= 0) break;
      at += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
  });
}

TEST_F(UploadTest, SendsTheBodyAsAnnouncedWithoutWaitingForAContinue) {
  // What the upload hands over is tested over a memory transport; here, what libcurl puts
  // on the wire. A server that never answers "Expect: 100-continue" would cost each big
  // upload a pause. The same 5 MiB come from a file, streamed, and from a pipe (named as
  // process substitution names it) and a FIFO, each read whole first into a temporary file.
  json step = reply_step(success_reply);
  step["expect_100"] = false;
  scripted_server server(json::array({step, step, step}));
  const std::string content = image_bytes + std::string(std::size_t{5} << 20, 'x');
  std::signal(SIGPIPE, SIG_IGN);  // as piclink has it, so that a failed case cannot end the test
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::thread pipe_writer = write_in_background(ends[1], content);
  const std::string fifo = (files.path() / "fifo.png").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread fifo_writer([&] {
    // Opened once piclink reads it, without blocking, so that a failed case leaves no
    // writer waiting.
    for (int attempt = 0; attempt < 2000; ++attempt) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        ::fcntl(fd, F_SETFL, 0);
        write_in_background(fd, content).join();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const struct {
    std::string path, filename;
  } sources[] = {
      {files.write("big.png", content), "big.png"},
      {"/dev/fd/" + std::to_string(ends[0]), std::to_string(ends[0])},
      {fifo, "fifo.png"},
  };
  for (const auto& source : sources) {
    EXPECT_EQ(upload_over_curl("a b&c", server.url("/up?x=1"), source.path), "https://img/x.png")
        << source.path;
  }
  ::close(ends[0]);
  pipe_writer.join();
  fifo_writer.join();

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), std::size(sources));
  for (std::size_t at = 0; at < requests.size(); ++at) {
    SCOPED_TRACE(sources[at].path);
    const recorded_request request = parse_request(requests[at]);
    EXPECT_EQ(request.request_line, "POST /up?x=1&key=a+b%26c&format=json HTTP/1.1");
    EXPECT_EQ(request.header("Expect"), "");
    EXPECT_EQ(request.header("Connection"), "close");
    EXPECT_EQ(request.header("Transfer-Encoding"), "");
    EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
    EXPECT_EQ(request.header("User-Agent"), std::string("piclink/") + version);
    const std::string content_type = request.header("Content-Type");
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_TRUE(content_type.starts_with(prefix)) << content_type;
    const std::string boundary = content_type.substr(prefix.size());
    EXPECT_TRUE(request.body ==
                part_head(boundary, sources[at].filename) + content + part_tail(boundary));
  }
}

TEST_F(UploadTest, KeepsNothingOfOneUploadForTheNextInTheSameRun) {
  // The program's uploads share one transport, and libcurl's handle within it: a redirect,
  // a broken exchange or a refusal before them changes nothing of the next upload.
  scripted_server server(json::array({{{"status", 307}, {"headers", {{"Location", "/moved"}}}},
                                      reply_step(success_reply),
                                      {{"action", "reset"}},
                                      reply_step({{"status_code", 403}}, 403),
                                      reply_step(success_reply)}));
  const std::string image = files.write("a.png", image_bytes);
  curl_transport network(test_library(), quick_limits());
  const auto upload = [&] {
    return upload_image_and_get_link("k", server.url("/upload"), image, network);
  };
  EXPECT_EQ(upload(), "https://img/x.png");
  EXPECT_TRUE(upload().starts_with("Error: "));
  EXPECT_EQ(upload(), "Error: Request failed with status code 403");
  EXPECT_EQ(upload(), "https://img/x.png");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 5u);
  for (const std::size_t at : {0, 2, 3, 4}) {
    const recorded_request request = parse_request(requests[at]);
    EXPECT_EQ(request.request_line, "POST /upload?key=k&format=json HTTP/1.1") << at;
    // The reset came before the body was read.
    if (at != 2) {
      EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size())) << at;
    }
  }
}

TEST_F(UploadTest, ReadsTheLastReplyAfterRedirectsAndDecoding) {
  // 307 and 308 send the whole body again; 303 turns the request into a GET.
  const json latin1_refusal = {{"status", 200},
                               {"headers", {{"Content-Type", "application/json; charset=latin1"}}},
                               {"body_hex",
                                "7b227374617475735f636f6465223a3430302c"
                                "227374617475735f747874223a22e9227d"},
                               {"gzip", true}};
  scripted_server server(json::array(
      {{{"status", 307},
        {"headers", {{"Location", "/second"}, {"Content-Type", "text/html; charset=utf-16"}}}},
       {{"status", 308}, {"headers", {{"Location", "{base}/third"}}}},
       latin1_refusal}));
  const std::string path = files.write("a.png", image_bytes);

  EXPECT_EQ(upload_over_curl("k", server.url(), path), "Error: \xC3\xA9");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  const auto first = parse_request(requests[0]);
  const auto third = parse_request(requests[2]);
  EXPECT_TRUE(third.request_line.starts_with("POST /third HTTP/1.1"));
  EXPECT_EQ(third.body, first.body);
  EXPECT_NE(first.header("Accept-Encoding").find("gzip"), std::string::npos);
}

TEST_F(UploadTest, FollowsEachRedirectAsARequestOfItsOwn) {
  // Each Location is resolved against the address it came from as RFC 3986 has it; 301,
  // 302 and 303 turn the POST into a GET for the rest of the chain, 307 and 308 send the
  // whole body again; the endpoint's user name and password go to its own host alone.
  const std::string path = files.write("a.png", image_bytes);
  const auto redirect = [](int status, const std::string& location) {
    return json{{"status", status}, {"headers", {{"Location", location}}}};
  };
  const std::string first = "POST /d/up?v=1&key=k&format=json";
  const struct {
    const char* what;
    std::vector<json> redirects;        // the endpoint server's, before its link
    std::vector<std::string> requests;  // what it gets, each with the endpoint's sign-in
    bool elsewhere = false;             // the link comes from another host, which gets no sign-in
  } cases[] = {
      {"a bare fragment keeps the path, the query and the key",
       {redirect(307, "#part")},
       {first, first}},
      {"a relative path with dot segments and a query of its own",
       {redirect(307, "../b/./c?w=2#f")},
       {first, "POST /b/c?w=2"}},
      {"an absolute address on the same host", {redirect(308, "{base}/e")}, {first, "POST /e"}},
      {"303, then 307: a GET for good",
       {redirect(303, "/a"), redirect(307, "/b")},
       {first, "GET /a", "GET /b"}},
      {"301 and 302 alike",
       {redirect(301, "/a"), redirect(302, "/b")},
       {first, "GET /a", "GET /b"}},
      {"another host", {redirect(307, "http://localhost:{port}/other")}, {first}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scripted_server elsewhere(json::array({reply_step(success_reply)}));
    json steps = json::array();
    for (json step : c.redirects) {
      std::string& location = step["headers"]["Location"].get_ref<std::string&>();
      if (const auto at = location.find("{port}"); at != std::string::npos) {
        location.replace(at, 6, elsewhere.port());
      }
      steps.push_back(step);
    }
    steps.push_back(reply_step(success_reply));
    scripted_server server(steps);
    std::string endpoint = server.url("/d/up?v=1");
    endpoint.insert(endpoint.find("//") + 2, "u:pw@");

    EXPECT_EQ(upload_over_curl("k", endpoint, path), "https://img/x.png");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), c.requests.size());
    const std::string body = parse_request(requests[0]).body;
    for (std::size_t at = 0; at < requests.size(); ++at) {
      const recorded_request request = parse_request(requests[at]);
      EXPECT_EQ(request.request_line, c.requests[at] + " HTTP/1.1");
      EXPECT_EQ(request.header("Authorization"), "Basic dTpwdw==") << at;
      const bool posts = request.request_line.starts_with("POST");
      EXPECT_TRUE(posts ? request.body == body : request.body.empty()) << at;
      EXPECT_EQ(request.header("Content-Type").empty(), !posts) << at;
    }
    const auto moved = elsewhere.requests();
    ASSERT_EQ(moved.size(), c.elsewhere ? 1u : 0u);
    if (c.elsewhere) {
      const recorded_request request = parse_request(moved[0]);
      EXPECT_EQ(request.request_line, "POST /other HTTP/1.1");
      EXPECT_EQ(request.header("Authorization"), "");
      EXPECT_TRUE(request.body == body);
    }
  }
}

// A case's name as a test name: its words joined by underscores.
std::string case_name(std::string_view words) {
  std::string name;
  for (const char c : words) {
    if (is_ascii_alnum(c)) {
      name += c;
    } else if (c != '\'' && !name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  return name;
}

// The file that a case uploads: the small image, or a sparse file big enough that the
// upload is still under way when the server acts (64 MiB; 128 MiB for the one the server
// shrinks while it is sent).
enum class upload_file { image, big, shrinking };

constexpr std::uintmax_t mib = 1 << 20;

// A broken exchange, and the line it must give.
struct broken_exchange {
  std::string name;
  json steps;               // the server's answers to the failing upload
  std::string path_or_url;  // an endpoint path on the server, or a whole URL
  upload_file file;
  transfer_limits limits;
  std::string expected_start;
  std::size_t requests;
  std::string other_start = {};  // where either of two descriptions is right
};

// Names a case where a failed check shows it.
void PrintTo(const broken_exchange& exchange, std::ostream* out) { *out << exchange.name; }

// The broken exchanges, each its own test so that their waits run side by side.
std::vector<broken_exchange> broken_exchanges() {
  transfer_limits tiny_replies = quick_limits();
  tiny_replies.max_reply_bytes = 1024;
  // One more than the 30 redirects followed.
  json redirect_loop = json::array();
  for (int hop = 0; hop <= 30; ++hop) {
    redirect_loop.push_back({{"status", 302}, {"headers", {{"Location", "/upload"}}}});
  }
  json many_headers = json::array();
  for (int n = 0; n < 400; ++n)
    many_headers.push_back({"X-H" + std::to_string(n), std::string(1000, 'b')});
  // A status other than 200 is the whole answer: a reply with it whose body is beyond the
  // limit (2 MiB), broken or stalled, in each framing, and a wait bound longer than the
  // test's for the stalled ones.
  const auto refusal = [](int status, json step) {
    step["status"] = status;
    if (!step.contains("body"))
      step.update({{"body", std::string(1 << 16, 'x')}, {"body_repeat", 32}});
    return json::array({step});
  };
  transfer_limits patient = quick_limits();
  patient.stall_timeout = std::chrono::seconds(30);
  const std::string status_line = "Error: Request failed with status code ";
  // The link's reply, with the Content-Length lines given.
  const std::string link_body = success_reply.dump();
  const auto announced = [&](std::vector<std::string> lengths) {
    json headers = json::array();
    for (const auto& length : lengths) headers.push_back({"Content-Length", length});
    return json::array({{{"headers", headers}, {"body", link_body}}});
  };
  const std::string size = std::to_string(link_body.size());
  const std::string more = std::to_string(link_body.size() + 5);
  using enum upload_file;
  return {
      // The address as given, never with the key's query.
      {"no scheme", json::array({reply_step(success_reply)}), "127.0.0.1:8080/upload", image,
       quick_limits(),
       "Error: the endpoint address must begin with http:// or https://: 127.0.0.1:8080/upload", 0},
      {"other scheme", json::array({reply_step(success_reply)}), "ftp://127.0.0.1/upload", image,
       quick_limits(),
       "Error: the endpoint address must begin with http:// or https://: ftp://127.0.0.1/upload",
       0},
      {"refused connection", json::array({reply_step(success_reply)}), "http://127.0.0.1:1/up",
       image, quick_limits(), "Error: Failed to connect to 127.0.0.1 port 1", 0},
      {"silent server", json::array({{{"action", "stall"}}}), "/upload", image, quick_limits(),
       "Error: no data moved for 1 s, so the upload was given up", 1},
      {"header line beyond libcurl's limit",
       json::array({{{"headers", {{"X-Big", std::string(200'000, 'a')}}}, {"body", "{}"}}}),
       "/upload", image, quick_limits(),
       "Error: a header line of the reply is longer than the 100 KiB that libcurl accepts", 1},
      {"status line beyond libcurl's limit",
       json::array({{{"reason", std::string(200'000, 'a')}, {"body", "{}"}}}), "/upload", image,
       quick_limits(),
       "Error: the reply's status line is longer than the 100 KiB that libcurl accepts", 1},
      {"headers beyond libcurl's limit", json::array({{{"headers", many_headers}, {"body", "{}"}}}),
       "/upload", image, quick_limits(),
       "Error: the reply's headers are larger than the 300 KiB that libcurl accepts", 1},
      {"close in the request body", json::array({{{"action", "close_mid_body"}}}), "/upload", big,
       quick_limits(), "Error: Send failure: Connection reset by peer", 1,
       "Error: Recv failure: Connection reset by peer"},
      {"reset", json::array({{{"action", "reset"}}}), "/upload", image, quick_limits(),
       "Error: Send failure: Connection reset by peer", 1,
       "Error: Recv failure: Connection reset by peer"},
      {"short reply body", json::array({{{"action", "short_body"}, {"body", "{}"}}}), "/upload",
       image, quick_limits(), "Error: transfer closed with 100 bytes remaining to read", 1},
      // Slow is not broken: a reply that keeps moving is read to its end.
      {"slow but steady reply",
       json::array({{{"body", success_reply.dump()}, {"action", "drip"}, {"drip_ms", 8}}}),
       "/upload", image, quick_limits(), "https://img/x.png", 1},
      {"huge reply", json::array({{{"body", std::string(4096, ' ')}}}), "/upload", image,
       tiny_replies, "Error: the reply is larger than 1 KiB, far beyond any real reply", 1},
      {"compressed reply inflating past the limit",
       json::array({{{"body", std::string(1 << 16, ' ')}, {"body_repeat", 1024}, {"gzip", true}}}),
       "/upload", image, quick_limits(),
       "Error: the reply is larger than 1 MiB, far beyond any real reply", 1},
      {"redirect loop", redirect_loop, "/upload", image, quick_limits(),
       "Error: Maximum (30) redirects followed", 31},
      {"redirect without location", json::array({{{"status", 302}}}), "/upload", image,
       quick_limits(), "Error: Request failed with status code 302", 1},
      {"refusal beyond the reply limit", refusal(503, {}), "/upload", image, quick_limits(),
       status_line + "503", 1},
      {"chunked refusal beyond the reply limit", refusal(404, {{"chunked", true}}), "/upload",
       image, quick_limits(), status_line + "404", 1},
      {"refusal beyond the reply limit ended by the close",
       refusal(500, {{"close_delimited", true}}), "/upload", image, quick_limits(),
       status_line + "500", 1},
      {"other success status beyond the reply limit", refusal(201, {}), "/upload", image,
       quick_limits(), status_line + "201", 1},
      {"redirect without location beyond the reply limit", refusal(307, {}), "/upload", image,
       quick_limits(), status_line + "307", 1},
      {"refusal whose compressed body is broken",
       refusal(500, {{"headers", {{"Content-Encoding", "gzip"}}}, {"body", "not gzip"}}), "/upload",
       image, quick_limits(), status_line + "500", 1},
      {"refusal in an encoding libcurl may not know",
       refusal(503, {{"headers", {{"Content-Encoding", "br"}}}, {"body", "not brotli"}}), "/upload",
       image, quick_limits(), status_line + "503", 1},
      {"refusal whose body stalls", refusal(503, {{"action", "stall_in_body"}, {"body", "{}"}}),
       "/upload", image, patient, status_line + "503", 1},
      {"chunked refusal whose body stalls",
       refusal(503, {{"action", "stall_in_body"}, {"chunked", "unterminated"}, {"body", "{}"}}),
       "/upload", image, patient, status_line + "503", 1},
      {"refusal ended by the close whose body stalls",
       refusal(429, {{"action", "stall_in_body"}, {"close_delimited", true}, {"body", "{}"}}),
       "/upload", image, patient, status_line + "429", 1},
      // A reply whose length cannot be told is refused, whatever libcurl would make of it:
      // the first length, the last, or the close (RFC 9112 §6.3).
      {"two different lengths", announced({size, more}), "/upload", image, quick_limits(),
       "Error: the reply's Content-Length gives two different lengths", 1},
      {"two different lengths the other way round", announced({more, size}), "/upload", image,
       quick_limits(), "Error: the reply's Content-Length gives two different lengths", 1},
      {"two different lengths in a list", announced({size + ", " + more}), "/upload", image,
       quick_limits(), "Error: the reply's Content-Length gives two different lengths", 1},
      {"a length of 2^63", announced({"9223372036854775808"}), "/upload", image, quick_limits(),
       "Error: the reply's Content-Length is 2^63 bytes or more, far beyond any real reply", 1},
      {"a negative length", announced({"-1"}), "/upload", image, quick_limits(),
       "Error: the reply's Content-Length is not a number of bytes", 1},
      {"the same length twice", announced({size, size + "," + size}), "/upload", image,
       quick_limits(), "https://img/x.png", 1},
      {"redirect to another scheme",
       json::array({{{"status", 307}, {"headers", {{"Location", "ftp://127.0.0.1/upload"}}}}}),
       "/upload", image, quick_limits(),
       "Error: refused a redirect to an address that is neither http nor https", 1},
      {"redirect to a host name that cannot be one",
       json::array({{{"status", 307}, {"headers", {{"Location", "http://b\xC3\xBC_cher.test/"}}}}}),
       "/upload", image, quick_limits(),
       "Error: invalid host name in a redirect's address: b\xC3\xBC_cher.test", 1},
      // The file's path, known once it is made, goes into the truncate step and the line.
      {"file shrinking while it is sent",
       json::array({{{"truncate", {{"size", mib}, {"after", 2 * mib}}}, {"record_body", false}}}),
       "/upload", shrinking, quick_limits(), "Error: {file} shrank while it was being uploaded", 1},
  };
}

class BrokenExchangeTest : public UploadTest,
                           public ::testing::WithParamInterface<broken_exchange> {
 protected:
  // The file to upload, made now.
  std::string make(upload_file file) {
    if (file == upload_file::image) return files.write("a.png", image_bytes);
    const bool big = file == upload_file::big;
    const std::string path = files.write(big ? "big.png" : "shrinking.png", "");
    std::filesystem::resize_file(path, (big ? 64 : 128) * mib);
    return path;
  }
};

TEST_P(BrokenExchangeTest, TurnsEveryBrokenExchangeIntoOneErrorLineAndGoesOn) {
  const broken_exchange& c = GetParam();
  const std::string file = make(c.file);
  const std::string image = make(upload_file::image);
  json steps = c.steps;
  std::string expected_start = c.expected_start;
  if (c.file == upload_file::shrinking) {
    steps[0]["truncate"]["path"] = file;
    expected_start.replace(expected_start.find("{file}"), 6, file);
  }
  steps.push_back(reply_step(success_reply));
  scripted_server server(steps);
  const std::string url =
      c.path_or_url.starts_with("/") ? server.url(c.path_or_url) : c.path_or_url;
  // Nothing hangs: every wait is bounded by the limits.
  const auto started = std::chrono::steady_clock::now();
  const std::string line = upload_with_marked_key(url, file, c.limits);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_TRUE(line.starts_with(expected_start) ||
              (!c.other_start.empty() && line.starts_with(c.other_start)))
      << line;
  // The next path still uploads.
  EXPECT_EQ(upload_with_marked_key(server.url(), image, quick_limits()), "https://img/x.png");
  EXPECT_EQ(server.requests().size(), c.requests + 1);
}

INSTANTIATE_TEST_SUITE_P(Upload, BrokenExchangeTest, ::testing::ValuesIn(broken_exchanges()),
                         [](const auto& info) { return case_name(info.param.name); });

// A reply that comes before the body was read, and the line it must give.
struct early_reply {
  std::string name;
  json step;
  std::string expected;  // the whole line; empty for "a failure, not a reply"
};

// Names a case where a failed check shows it.
void PrintTo(const early_reply& reply, std::ostream* out) { *out << reply.name; }

// The early replies, each its own test so that they run side by side.
std::vector<early_reply> early_replies() {
  // The reply keeps the connection open, so nothing tells libcurl to stop sending but the
  // reply itself.
  auto early = [](json step, const char* end) {
    step["early"] = end;
    step["headers"]["Connection"] = "keep-alive";
    return step;
  };
  // The same reply with a chunked body, terminated or not, compressed or not.
  auto chunked = [](json step, const char* framing = "terminated", bool gzip = false) {
    step["chunked"] = framing == std::string_view("terminated") ? json(true) : json(framing);
    step["gzip"] = gzip;
    return step;
  };
  return {
      {"refusal, then close", early({{"status", 403}}, "close"),
       "Error: Request failed with status code 403"},
      {"refusal, then reset", early({{"status", 407}}, "reset"),
       "Error: Request failed with status code 407"},
      {"limit, held open unread", early({{"status", 503}}, "hold"),
       "Error: Request failed with status code 503"},
      {"other success status, held open unread", early({{"status", 201}}, "hold"),
       "Error: Request failed with status code 201"},
      {"link, then reset", early(reply_step(success_reply), "reset"), "https://img/x.png"},
      // A redirect that comes early is followed with the whole body, from its start.
      {"redirect, held open unread",
       early({{"status", 307}, {"headers", {{"Location", "/again"}}}}, "hold"),
       "https://img/x.png"},
      {"redirect, then reset",
       early({{"status", 308}, {"headers", {{"Location", "/again"}}}}, "reset"),
       "https://img/x.png"},
      {"link, held open unread", early(reply_step(success_reply), "hold"), "https://img/x.png"},
      {"refusal text, held open unread",
       early(reply_step({{"status_code", 400}, {"status_txt", "Invalid API key"}}), "hold"),
       "Error: Invalid API key"},
      {"a reply cut short is no reply", early({{"action", "short_body"}, {"body", "{}"}}, "reset"),
       ""},
      // A chunked body is whole once its last chunk has come.
      {"chunked link, then reset", early(chunked(reply_step(success_reply)), "reset"),
       "https://img/x.png"},
      {"compressed chunked link, held open unread",
       early(chunked(reply_step(success_reply), "terminated", true), "hold"), "https://img/x.png"},
      {"chunked link without its last chunk is no reply",
       early(chunked(reply_step(success_reply), "unterminated"), "reset"), ""},
  };
}

class EarlyReplyTest : public UploadTest, public ::testing::WithParamInterface<early_reply> {};

TEST_P(EarlyReplyTest, ReportsAReplyThatCameBeforeTheBodyWasRead) {
  // A refusal or a limit often comes before the service reads the body; the connection then
  // breaks under the rest of it, or stays open unread. The reply is still the answer.
  const early_reply& c = GetParam();
  const std::string big = files.write("big.png", "");
  std::filesystem::resize_file(big, 64 * mib);
  transfer_limits patient = quick_limits();
  patient.stall_timeout = std::chrono::seconds(60);  // longer than the bound below
  scripted_server server(json::array({c.step, reply_step(success_reply)}));
  const auto started = std::chrono::steady_clock::now();
  const std::string line = upload_with_marked_key(server.url(), big, patient);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  if (c.expected.empty()) {
    EXPECT_TRUE(line.starts_with("Error: ") && line.find("status code") == std::string::npos &&
                line != "Error: Unknown Error")
        << line;
  } else {
    EXPECT_EQ(line, c.expected);
  }
  EXPECT_EQ(upload_with_marked_key(server.url(), files.write("a.png", image_bytes), patient),
            "https://img/x.png");
}

INSTANTIATE_TEST_SUITE_P(Upload, EarlyReplyTest, ::testing::ValuesIn(early_replies()),
                         [](const auto& info) { return case_name(info.param.name); });

TEST_F(UploadTest, AnExceptionInACallbackEndsOnlyItsUploadAsAFailure) {
  // libcurl's frames are C: what a callback throws stops there, and ends the upload once
  // libcurl has returned.
  scripted_server server(json::array({reply_step(success_reply)}));
  const std::string path = files.write("a.png", image_bytes);
  // A body that runs out of memory when it is read.
  class exhausted_body final : public request_body {
   public:
    std::uint64_t size() const override { return 1000; }
    outcome<std::size_t> read(char*, std::size_t) override { throw std::bad_alloc(); }
    bool rewind() override { return true; }
  } body;
  const auto sent =
      post(test_run(), {server.url(), "application/octet-stream", body}, quick_limits());
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message, "not enough memory for this upload");

  const progress_callback exhausted_progress = [](std::uint64_t, std::uint64_t) {
    throw std::bad_alloc();
  };
  EXPECT_EQ(upload_over_curl("k", server.url(), path, quick_limits(), exhausted_progress),
            "Error: not enough memory for this upload");
  const progress_callback failing_progress = [](std::uint64_t, std::uint64_t) {
    throw std::runtime_error("meter\nbroken");
  };
  EXPECT_EQ(upload_over_curl("k", server.url(), path, quick_limits(), failing_progress),
            "Error: the upload stopped on an unexpected failure: meter\\nbroken");
  // The next upload runs as ever.
  EXPECT_EQ(upload_over_curl("k", server.url(), path, quick_limits()), "https://img/x.png");
}

TEST_F(UploadTest, ReportsTheBreakNotTheRedirectWhenAFollowedRedirectFails) {
  scripted_server server(
      json::array({{{"status", 307}, {"headers", {{"Location", "http://127.0.0.1:1/"}}}}}));
  const std::string line =
      upload_with_marked_key(server.url(), files.write("a.png", image_bytes), quick_limits());
  EXPECT_TRUE(line.starts_with("Error: Failed to connect to 127.0.0.1 port 1")) << line;
}

// TLS material made once for the suite by tests/make_test_certs.sh, a file to upload, and
// limits that trust the suite's own CA.
class TlsUploadTest : public UploadTest {
 protected:
  static void SetUpTestSuite() {
    certificates = new scratch_dir;
    const std::string command =
        "sh " PICLINK_TEST_DIR "/make_test_certs.sh '" + certificates->path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  static void TearDownTestSuite() { delete certificates; }

  // The certificate and key files of a server that presents name's certificate: "good"
  // (the test CA's, for 127.0.0.1), "self" (self-signed), "other" (another host's) or
  // "common" (the test CA's, naming 127.0.0.1 in its common name alone).
  static std::vector<std::string> presenting(const std::string& name) {
    return {cert(name + ".pem"), cert(name + ".key")};
  }

  // Limits that trust the test CA alone.
  static transfer_limits trusting_test_ca() {
    transfer_limits limits = quick_limits();
    limits.ca_bundle = cert("ca.pem");
    return limits;
  }

  // Uploads path to server with trusting_test_ca() and returns the line.
  std::string upload_to(const scripted_server& server) {
    return upload_with_marked_key(server.url(), path, trusting_test_ca());
  }

  const std::string path = files.write("a.png", image_bytes);

 private:
  static std::string cert(const std::string& name) {
    return (certificates->path() / name).string();
  }

  static scratch_dir* certificates;
};
scratch_dir* TlsUploadTest::certificates = nullptr;

TEST_F(TlsUploadTest, VerifiesTheServerAndNeverSendsTheFileToAnUntrustedOne) {
  scripted_server trusted(json::array({reply_step(success_reply)}), presenting("good"));
  EXPECT_EQ(upload_to(trusted), "https://img/x.png");

  // The store built for the first upload is kept for the run; it must verify as strictly.
  const struct {
    const char* certificate;
    std::string expected_start;
  } refused[] = {
      {"self", "Error: SSL certificate problem: self-signed certificate"},
      {"other",
       "Error: SSL: no alternative certificate subject name matches target host name "
       "'127.0.0.1'"},
      // RFC 9525: a host is matched against the subject alternative names alone.
      {"common",
       "Error: SSL certificate problem: the certificate names no host as a subject "
       "alternative name, and a common name alone does not count"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.certificate);
    scripted_server untrusted(json::array({reply_step(success_reply)}), presenting(c.certificate));
    const std::string line = upload_to(untrusted);
    EXPECT_TRUE(line.starts_with(c.expected_start)) << line;
    EXPECT_TRUE(untrusted.requests().empty());
    // The next path still uploads.
    EXPECT_EQ(upload_to(trusted), "https://img/x.png");
  }
}

TEST_F(TlsUploadTest, RefusesARedirectFromHttpsToPlainHttp) {
  scripted_server plain(json::array({reply_step(success_reply)}));
  scripted_server secure(json::array({{{"status", 307}, {"headers", {{"Location", plain.url()}}}},
                                      reply_step(success_reply)}),
                         presenting("good"));

  EXPECT_EQ(upload_to(secure), "Error: refused a redirect that would leave https");
  EXPECT_TRUE(plain.requests().empty());
  // The next path still uploads.
  EXPECT_EQ(upload_to(secure), "https://img/x.png");
}

TEST_F(TlsUploadTest, ReportsAnUnsupportedReplyOverHttpsAsItselfNotAsARedirect) {
  // libcurl fails a status line it cannot read as an unsupported protocol, as it does a
  // redirect it may not follow; only the second leaves https. Both with and without a
  // redirect from https to https before it.
  scripted_server odd(json::array({{{"status", 1000}}, {{"status", 1000}}}), presenting("good"));
  scripted_server redirecting(
      json::array({{{"status", 307}, {"headers", {{"Location", odd.url()}}}}}), presenting("good"));
  for (scripted_server* server : {&odd, &redirecting}) {
    EXPECT_EQ(upload_to(*server), "Error: Unsupported response code in HTTP response");
  }
}

}  // namespace
}  // namespace piclink
