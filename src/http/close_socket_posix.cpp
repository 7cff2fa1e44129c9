// Closing a transfer's socket on POSIX systems.

#include <sys/socket.h>
#include <unistd.h>

#include "http/exchange.hpp"

namespace piclink::callbacks {

// A service that refuses a body often answers and resets the connection at once, and
// libcurl, still sending, may fail on the reset before it reads the answer. Windows drops
// what a reset connection received, so there the answer is lost. The socket is closed
// whatever happens: what it held is only dropped when there is no memory to keep it.
int close_socket(void* context, curl_socket_t connection) {
  unread_bytes* unread = static_cast<const unread_sink*>(context)->current();
  if (unread != nullptr && unread->forget(connection) && unread->bytes.empty()) {
    char buffer[1024];
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, MSG_DONTWAIT);
    try {
      if (got > 0) unread->bytes.assign(buffer, static_cast<std::size_t>(got));
    } catch (...) {
      unread->bytes.clear();
    }
  }
  return ::close(connection) == 0 ? 0 : 1;
}

}  // namespace piclink::callbacks
