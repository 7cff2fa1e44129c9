// Closing a transfer's socket on Windows.

#include <winsock2.h>

#include "http/exchange.hpp"

namespace piclink::callbacks {

// Windows drops what a reset connection received, so there is nothing to keep: the socket
// is only closed.
int close_socket(void*, curl_socket_t connection) { return closesocket(connection) == 0 ? 0 : 1; }

}  // namespace piclink::callbacks
