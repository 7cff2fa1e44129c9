#pragma once
// libcurl's global state, which the program's entry sets up.

namespace piclink {

// libcurl's global state: set up once, by the program's entry, before anything else uses
// libcurl, and torn down when the program is done with it. SSLKEYLOGFILE is cleared first,
// so that no TLS secret, and with it the API key, is ever written to a file.
class curl_library {
 public:
  curl_library() : ready_(start()) {}
  ~curl_library();
  curl_library(const curl_library&) = delete;
  curl_library& operator=(const curl_library&) = delete;

  // Whether libcurl could be set up: without it, no upload can be made.
  bool ready() const { return ready_; }

 private:
  // Clears SSLKEYLOGFILE and sets libcurl up; false if it could not be.
  static bool start();
  bool ready_;
};

}  // namespace piclink
