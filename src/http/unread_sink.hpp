#pragma once

#include <curl/curl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace piclink {

// What one transfer's connections received but libcurl did not read, kept as they close.
struct unread_bytes {
  std::vector<curl_socket_t> sockets;  // the transfer's sockets still open
  std::string bytes;                   // what the first of them to hold any held

  // Whether the transfer opened socket, which is closing: it is no longer the transfer's.
  bool forget(curl_socket_t socket) {
    const auto found = std::find(sockets.begin(), sockets.end(), socket);
    if (found == sockets.end()) return false;
    sockets.erase(found);
    return true;
  }
};

// Where a run's closing connections put what they received but libcurl did not read: the
// transfer under way, or nowhere between transfers. A connection may be closed after its
// transfer ended, so the sink outlives every transfer of the run. One thread only.
class unread_sink {
 public:
  // Points the sink at a transfer's unread bytes until the guard is gone.
  class use {
   public:
    use(unread_sink& sink, unread_bytes& unread) : sink_(sink) { sink_.current_ = &unread; }
    ~use() { sink_.current_ = nullptr; }
    use(const use&) = delete;
    use& operator=(const use&) = delete;

   private:
    unread_sink& sink_;
  };

  // The unread bytes of the transfer under way, or null.
  unread_bytes* current() const { return current_; }

 private:
  unread_bytes* current_ = nullptr;
};

}  // namespace piclink
