#pragma once
// A failed transfer in plain words, from what libcurl and the TLS handshakes showed.

#include <curl/curl.h>

#include <chrono>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "http/name_servers.hpp"
#include "proxy/proxy_variables.hpp"
#include "tls/tls_watch.hpp"

namespace piclink {

// What a transfer that failed without a reply showed, gathered once libcurl has returned.
struct failed_transfer {
  CURLcode code = CURLE_OK;
  bool secure = false;                // the endpoint is https
  bool request_began = false;         // the request under way had begun to go out
  bool proxy_refused = false;         // an https proxy's certificate failed verification
  bool reading_headers = false;       // it ended inside a reply's header block
  bool awaiting_status_line = false;  // it ended before a reply's status line was whole
  std::string_view message{};         // what libcurl wrote in its error buffer, if anything
  std::string host{};                 // the host of the address it was at, if known
  // Why the system would not open a socket for it, when it was out of them, or empty.
  std::string_view socket_refused{};
  // What the name servers did for its lookups.
  name_server_replies name_servers{};
};

// The failure in plain words: piclink's own for the stall limit (stall_timeout), a socket
// the system would not open, a status line and reply headers beyond libcurl's limits, a
// Content-Length that libcurl refused, trust anchors that cannot be used, an outdated TLS
// peer and a refused certificate (tls), a proxy setting that cannot be parsed (named by its
// variable, its value quoted), and a name that could not be resolved (which it names, with
// what the name servers did where that was seen); libcurl's message for the rest, without
// trailing blanks and without the credentials of any of the proxies settings it quotes.
std::string describe_failure(const failed_transfer& ended, const tls_watch& tls,
                             std::chrono::seconds stall_timeout,
                             const std::vector<proxy_setting>& proxies);

// What an exception that a callback kept from libcurl's C frames amounts to, in plain
// words.
std::string escaped_failure(const std::exception_ptr& escaped);

}  // namespace piclink
