// Opening a transfer's socket on Windows.

#include <winsock2.h>

#include "http/exchange.hpp"

namespace piclink::callbacks {

// libcurl reports a socket the system would not open as a connection that failed, though
// nothing was tried: the reason is noted where it is one the user can act on.
curl_socket_t open_socket(void* context, curlsocktype, curl_sockaddr* address) {
  const curl_socket_t opened = ::socket(address->family, address->socktype, address->protocol);
  if (opened == CURL_SOCKET_BAD) {
    auto& state = *static_cast<exchange*>(context);
    switch (WSAGetLastError()) {
      case WSAEMFILE:
        state.socket_refused = "too many open sockets";
        break;
      case WSAENOBUFS:
        state.socket_refused = "not enough memory for another connection";
        break;
      default:
        break;
    }
  }
  return opened;
}

}  // namespace piclink::callbacks
