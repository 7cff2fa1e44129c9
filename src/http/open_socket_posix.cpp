// Opening a transfer's socket on POSIX systems.

#include <sys/socket.h>

#include <cerrno>

#include "http/exchange.hpp"

namespace piclink::callbacks {

// libcurl reports a socket the system would not open as a connection that failed, though
// nothing was tried: the reason is noted where it is one the user can act on.
curl_socket_t open_socket(void* context, curlsocktype, curl_sockaddr* address) {
  const curl_socket_t opened = ::socket(address->family, address->socktype, address->protocol);
  if (opened == CURL_SOCKET_BAD) {
    auto& state = *static_cast<exchange*>(context);
    switch (errno) {
      case EMFILE:
        state.socket_refused = "too many open files";
        break;
      case ENFILE:
        state.socket_refused = "too many open files in the system";
        break;
      case ENOBUFS:
      case ENOMEM:
        state.socket_refused = "not enough memory for another connection";
        break;
      default:
        break;
    }
  }
  return opened;
}

}  // namespace piclink::callbacks
