#pragma once

#include <curl/curl.h>

#include <string>

#include "http/curl_handles.hpp"
#include "http/endpoint.hpp"
#include "http/exchange.hpp"
#include "http/transfer_limits.hpp"
#include "http/unread_sink.hpp"

namespace piclink {

// The request headers piclink sets itself: the body's Content-Type (none where it is
// empty, for a request without a body), and no
// "Expect: 100-continue": a server that ignores it costs a one-second wait per upload, and
// one that honours it a round trip, while it saves nothing for a service that answers,
// refusals included, only after reading the body.
header_list request_headers(const std::string& content_type);

// Sets up handle to POST state's body to address with headers, within limits, over a
// connection of its own, with state's callbacks (and sink's for closing sockets), signing
// in to a proxy as state's sign_in has it; libcurl writes its failures' descriptions to
// error_buffer (CURL_ERROR_SIZE bytes). Every pointer handed over must outlive the
// transfer; the sink, the run.
void set_transfer_options(CURL* handle, exchange& state, unread_sink& sink, char* error_buffer,
                          const endpoint& address, const header_list& headers,
                          const transfer_limits& limits);

}  // namespace piclink
