#pragma once
// What one transfer's libcurl callbacks share with the code that runs it, and the callbacks
// themselves; each is handed its exchange through libcurl's data pointer.

#include <curl/curl.h>

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "http/early_reply.hpp"
#include "http/reply_tracking.hpp"
#include "proxy/proxy_sign_in.hpp"
#include "tls/tls_watch.hpp"
#include "transport/transport.hpp"

namespace piclink {

// One exchange under way: the request's body and the reply as it comes.
struct exchange {
  // An exchange over handle that sends body, telling progress (when not empty) how much of
  // it has gone, keeps at most max_reply_bytes of the reply's body, and signs in to its
  // proxy as sign_in has it. body and progress must outlive it.
  exchange(CURL* handle, request_body& body, const progress_callback& progress,
           std::size_t max_reply_bytes, proxy_sign_in sign_in)
      : handle(handle),
        body(body),
        progress(progress),
        max_reply_bytes(max_reply_bytes),
        sign_in(std::move(sign_in)) {}
  exchange(const exchange&) = delete;
  exchange& operator=(const exchange&) = delete;

  CURL* const handle;
  request_body& body;
  const progress_callback& progress;
  const std::size_t max_reply_bytes;
  std::string response;            // the latest final reply's body
  std::string callback_failure;    // set when a callback stopped the transfer
  std::exception_ptr escaped;      // what a callback threw, kept from libcurl's C frames
  bool stopped_for_reply = false;  // stopped because its reply is in hand (see early_reply)
  // Why the system would not open a socket, when it was out of them (see open_socket): a
  // fixed text.
  std::string_view socket_refused;
  reply_tracker replies;
  // What the transfer's connections had received but libcurl had not read when closed.
  unread_bytes unread;
  tls_watch tls;  // what the TLS handshakes showed
  // How the transfer signs in to its proxy, and what the proxy's latest 407 offered.
  const proxy_sign_in sign_in;
  proxy_challenges proxy_offers;
};

// What libcurl has counted so far of the transfer under way.
transfer_counts counted(const exchange& state);

// libcurl's callbacks for an exchange, whose context is the exchange (the sink for
// close_socket). None lets an exception through: one that escapes is kept in the
// exchange, and the transfer is stopped.
namespace callbacks {

// Pulls the next bytes of the request body.
size_t read_body(char* buffer, size_t size, size_t count, void* context);
// Starts the body over, which is all libcurl asks of it when it sends the body again.
int seek_body(void* context, curl_off_t offset, int origin);
// Keeps bytes of the reply's body, up to the exchange's limit.
size_t write_reply(char* data, size_t size, size_t count, void* context);
// Opens a socket as libcurl would, noting in the exchange when the system had none to give
// (too many open files, no memory): libcurl's own words would blame the connection.
curl_socket_t open_socket(void* context, curlsocktype purpose, curl_sockaddr* address);
// Notes each socket the transfer opens, so that only its own are read as they close.
int note_socket(void* context, curl_socket_t socket, curlsocktype purpose);
// Follows each reply's header lines, and stops the transfer once a final reply's headers
// are in when they are the whole answer, or cannot frame its body, which fails the upload
// (once_headers_are_in).
size_t note_header(char* data, size_t size, size_t count, void* context);
// Follows each request going out, a chunked reply body's raw bytes, and the sign-in
// schemes of a proxy's 407 (which libcurl hands no other callback for a tunnel).
int watch_traffic(CURL* handle, curl_infotype type, char* data, size_t size, void* context);
// Reports progress, and stops a transfer whose reply is in hand before its body is sent
// (stops_sending).
int watch_transfer(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);
// close_socket, which keeps what a closing connection held unread, is in early_reply.

}  // namespace callbacks

}  // namespace piclink
