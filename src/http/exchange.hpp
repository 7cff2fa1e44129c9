#pragma once
// What one transfer's libcurl callbacks share with the code that runs it, and the callbacks
// themselves; each is handed its exchange through libcurl's data pointer.

#include <curl/curl.h>

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

#include "http/reply_tracking.hpp"
#include "http/unread_sink.hpp"
#include "proxy/proxy_sign_in.hpp"
#include "tls/tls_watch.hpp"
#include "transport/transport.hpp"

namespace piclink {

// One exchange under way: the request's body and the reply as it comes.
struct exchange {
  CURL* handle = nullptr;
  request_body* body = nullptr;
  const progress_callback* progress = nullptr;
  std::size_t max_reply_bytes = 0;
  std::string response;            // the latest final reply's body
  std::string callback_failure;    // set when a callback stopped the transfer
  std::exception_ptr escaped;      // what a callback threw, kept from libcurl's C frames
  bool stopped_for_reply = false;  // stopped because its reply is in hand
  // Why the system would not open a socket, when it was out of them (see open_socket): a
  // fixed text.
  std::string_view socket_refused;
  reply_tracker replies;
  // What the transfer's connections had received but libcurl had not read when closed.
  unread_bytes unread;
  tls_watch tls;  // what the TLS handshakes showed
  // How the transfer signs in to its proxy, and what the proxy's latest 407 offered.
  proxy_sign_in sign_in;
  proxy_challenges proxy_offers;
};

// Whether the reply to the request under way is in hand (see reply_tracker::in_hand), from
// what libcurl has counted so far.
bool reply_in_hand(const exchange& state);

// Whether a final reply to the request under way has come (see reply_tracker::answered).
bool answered_request_under_way(const exchange& state);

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
// (too many open files, no memory): libcurl's own words would blame the connection
// (_posix, _win32).
curl_socket_t open_socket(void* context, curlsocktype purpose, curl_sockaddr* address);
// Notes each socket the transfer opens, so that only its own are read as they close.
int note_socket(void* context, curl_socket_t socket, curlsocktype purpose);
// Follows each reply's header lines, and stops the transfer once a final reply's headers
// are in when they are the whole answer: a status other than 200 that libcurl does not act
// on (a redirect it follows, a proxy's 407 it signs in to), whose body is never read, and
// a Content-Length that cannot frame the body, which fails the upload.
size_t note_header(char* data, size_t size, size_t count, void* context);
// Follows each request going out, a chunked reply body's raw bytes, and the sign-in
// schemes of a proxy's 407 (which libcurl hands no other callback for a tunnel).
int watch_traffic(CURL* handle, curl_infotype type, char* data, size_t size, void* context);
// Reports progress, and stops a transfer whose reply is in hand before its body is sent.
// A proxy's 407 is no answer while libcurl may sign in and send the request again.
int watch_transfer(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);
// Closes a socket, first putting what it received but libcurl did not read in the sink's
// transfer, when the socket is that transfer's (POSIX; on Windows it only closes).
int close_socket(void* context, curl_socket_t connection);

}  // namespace callbacks

}  // namespace piclink
