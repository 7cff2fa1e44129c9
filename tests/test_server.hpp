#pragma once
// Test support: runs tests/scripted_server.py, which answers each request with the next
// step of a JSON script and records every raw request it receives.

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/ascii.hpp"
#include "scratch_dir.hpp"

extern char** environ;

namespace piclink::testing {

// One running scripted server on 127.0.0.1, stopped when this goes out of scope.
class scripted_server {
 public:
  // Starts a server that answers with steps; tls_files is {certificate, key} for https.
  explicit scripted_server(const nlohmann::json& steps, std::vector<std::string> tls_files = {})
      : scheme_(tls_files.empty() ? "http" : "https") {
    std::ofstream(dir_.path() / "script.json") << steps.dump();
    std::filesystem::create_directory(dir_.path() / "record");
    std::vector<std::string> args = {PICLINK_PYTHON, PICLINK_TEST_DIR "/scripted_server.py",
                                     "--script",     (dir_.path() / "script.json").string(),
                                     "--record",     (dir_.path() / "record").string()};
    if (!tls_files.empty()) {
      args.insert(args.end(), {"--tls", tls_files.at(0), tls_files.at(1)});
    }
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      ::close(out[0]);
      throw std::runtime_error("cannot start the scripted server");
    }
    std::string port;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') port += c;
    ::close(out[0]);
    if (port.empty()) throw std::runtime_error("the scripted server did not start");
    port_ = port;
  }

  ~scripted_server() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  scripted_server(const scripted_server&) = delete;
  scripted_server& operator=(const scripted_server&) = delete;

  // The server's address with the given path, e.g. url("/upload").
  std::string url(const std::string& path = "/upload") const {
    return scheme_ + "://127.0.0.1:" + port_ + path;
  }
  const std::string& port() const { return port_; }

  // The raw requests received so far, in order.
  std::vector<std::string> requests() const {
    std::vector<std::string> found;
    for (int n = 0;; ++n) {
      const auto file = dir_.path() / "record" / ("req-" + std::to_string(n) + ".bin");
      if (!std::filesystem::exists(file)) return found;
      found.push_back(read_file(file));
    }
  }

 private:
  scratch_dir dir_;
  std::string scheme_;
  pid_t pid_ = 0;
  std::string port_;
};

// A parsed HTTP request as recorded: its request line, headers and body.
struct recorded_request {
  std::string request_line;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of the first header called name (any case), or empty.
  std::string header(std::string_view name) const {
    for (const auto& [field, value] : headers) {
      if (ascii_equal_folded(field, name)) return value;
    }
    return {};
  }
};

// Splits a raw request into its parts.
inline recorded_request parse_request(const std::string& raw) {
  recorded_request request;
  const auto end = raw.find("\r\n\r\n");
  if (end == std::string::npos) throw std::runtime_error("no end of headers in request");
  std::istringstream head(raw.substr(0, end));
  std::getline(head, request.request_line);
  if (!request.request_line.empty()) request.request_line.pop_back();
  for (std::string line; std::getline(head, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(':');
    request.headers.emplace_back(line.substr(0, colon),
                                 line.substr(line.find_first_not_of(' ', colon + 1)));
  }
  request.body = raw.substr(end + 4);
  return request;
}

}  // namespace piclink::testing
