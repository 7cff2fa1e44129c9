// The benchmark's floor for one upload: a multipart POST whose file bytes go from the page
// cache to the socket with sendfile(2), never through user space. It prints the reply body.
//
//   sendfile_post PORT PATH [ADDRESS]
//
// ADDRESS is the server's IPv4 address, 127.0.0.1 unless given.
//
// Linux only; the benchmark builds it with the system compiler.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads errno for its message, so call it straight after the call that failed, before anything
// else can overwrite it.
[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "sendfile_post: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

// Writes all of text to fd.
void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // A socket may take only part of the text, so each pass resumes at done; an interrupted write
    // returns -1, leaves done alone and is tried again.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno != EINTR) die("write");
    if (n > 0) done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: sendfile_post PORT PATH [ADDRESS]\n");
    return 2;
  }
  const int file = ::open(argv[2], O_RDONLY | O_CLOEXEC);
  if (file < 0) die("open");
  struct stat info {};
  if (::fstat(file, &info) != 0) die("fstat");
  const auto size = static_cast<std::size_t>(info.st_size);

  const std::string boundary = "sendfile-post-0123456789abcdef";
  const std::string head = "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"source\"; "
                           "filename=\"f.png\"\r\n\r\n";
  const std::string tail = "\r\n--" + boundary + "--\r\n";
  const std::string request =
      "POST /upload?key=k&format=json HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: multipart/form-data; boundary=" +
      boundary + "\r\nContent-Length: " + std::to_string(head.size() + size + tail.size()) +
      "\r\n\r\n" + head;

  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) die("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (argc == 4 && ::inet_pton(AF_INET, argv[3], &address.sin_addr) != 1) {
    std::fprintf(stderr, "sendfile_post: not an IPv4 address: %s\n", argv[3]);
    return 2;
  }
  if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) die("connect");

  write_all(sock, request);
  off_t offset = 0;
  while (static_cast<std::size_t>(offset) < size) {
    const ssize_t n = ::sendfile(sock, file, &offset, size - static_cast<std::size_t>(offset));
    if (n < 0 && errno != EINTR) die("sendfile");
    if (n == 0) die("sendfile: the file shrank");
  }
  write_all(sock, tail);

  // Reads the reply up to the end of its body, as Content-Length gives it.
  std::string reply;
  char buffer[4096];
  std::size_t body = std::string::npos;
  std::size_t length = 0;
  while (body == std::string::npos || reply.size() < body + length) {
    const ssize_t n = ::read(sock, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) die("read");
    if (n == 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
    if (body == std::string::npos && (body = reply.find("\r\n\r\n")) != std::string::npos) {
      body += 4;
      const auto field = reply.find("\r\nContent-Length: ");
      if (field == std::string::npos || field > body) die("no Content-Length in the reply");
      length = std::strtoul(reply.c_str() + field + 18, nullptr, 10);
    }
  }
  if (reply.rfind("HTTP/1.1 200 ", 0) != 0 || body == std::string::npos) {
    std::fprintf(stderr, "sendfile_post: unexpected reply\n");
    return 1;
  }
  std::printf("%s\n", reply.substr(body, length).c_str());
  return 0;
}
