#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>
#include <vector>

#include "http/curl_handles.hpp"
#include "http/early_reply.hpp"
#include "http/endpoint.hpp"
#include "http/exchange.hpp"
#include "proxy/proxy_variables.hpp"
#include "proxy/system_proxy_rules.hpp"
#include "transport/transfer_limits.hpp"

namespace piclink {

// The request headers piclink sets itself: the body's Content-Type (none where it is
// empty, for a request without a body), and no
// "Expect: 100-continue": a server that ignores it costs a one-second wait per upload, and
// one that honours it a round trip, while it saves nothing for a service that answers,
// refusals included, only after reading the body; and "Connection: close" (with none of
// libcurl's "Proxy-Connection: Keep-Alive"), as RFC 9112 §9.6 asks of a client that sends
// no second request on a connection: a server that would keep it open may otherwise hold
// the end of its reply back until the client acknowledges its start. Not where the
// request may be sent again on its connection, signed in to a proxy (signs_in_on_connection):
// NTLM and Negotiate sign in to a connection, not to a request.
header_list request_headers(const std::string& content_type, bool signs_in_on_connection);

// Sets up handle to POST state's body to address with headers, within limits, over a
// connection of its own, with state's callbacks (and sink's for closing sockets), signing
// in to a proxy as state's sign_in has it; libcurl writes its failures' descriptions to
// error_buffer (CURL_ERROR_SIZE bytes). Every pointer handed over must outlive the
// transfer; the sink, the run.
void set_transfer_options(CURL* handle, exchange& state, unread_sink& sink, char* error_buffer,
                          const endpoint& address, const header_list& headers,
                          const transfer_limits& limits);

// Hands handle the proxy for an upload to an endpoint (https when secure) and the hosts
// reached without it, so that libcurl reads no variable itself (on Windows it would find
// HTTP_PROXY when asking for http_proxy): the proxy that variables name for the scheme (see
// applicable_proxy), else the system's choice, else none; and the list of no_proxy, else
// NO_PROXY, else none.
void set_proxy(CURL* handle, bool secure, const std::vector<proxy_setting>& variables,
               const std::optional<proxy_choice>& system_choice);

}  // namespace piclink
