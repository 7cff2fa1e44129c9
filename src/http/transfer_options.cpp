#include "http/transfer_options.hpp"

#include <algorithm>
#include <new>

#include "piclink_version.hpp"

namespace piclink {
namespace {

// The size of the buffer that libcurl hands the body's reads. For a big file 256 KiB takes
// a third less CPU time than libcurl's default of 64 KiB; larger buffers save no more and
// only add to the resident memory.
constexpr long upload_buffer_size = 256 * 1024;

// Lets libcurl sign in to the proxy as sign_in has it, taking the credentials from the
// proxy setting itself: with several schemes allowed, libcurl asks nothing before the
// proxy's 407 and then takes the strongest it offers (Negotiate, Digest, NTLM, Basic, in
// that order), so a password goes out as Basic only to a proxy that offers nothing else.
// With the one scheme the run learned for the proxy, libcurl signs in with it on the first
// request. As the Windows user, an empty user name and password tell SSPI to use the
// logon's own, which serve NTLM and Negotiate alone.
void set_proxy_sign_in(CURL* h, const proxy_sign_in& sign_in) {
  if (!sign_in.signs_in()) return;
  const unsigned long negotiate = sign_in.negotiate ? CURLAUTH_NEGOTIATE : CURLAUTH_NONE;
  unsigned long schemes = negotiate | CURLAUTH_NTLM;
  if (!sign_in.credentials.empty()) schemes |= CURLAUTH_DIGEST | CURLAUTH_BASIC;
  switch (sign_in.first) {
    case proxy_scheme::basic:
      if (!sign_in.credentials.empty()) schemes = CURLAUTH_BASIC;
      break;
    case proxy_scheme::ntlm:
      schemes = CURLAUTH_NTLM;
      break;
    case proxy_scheme::negotiate:
      if (sign_in.negotiate) schemes = CURLAUTH_NEGOTIATE;
      break;
    case proxy_scheme::none:
      break;
  }
  set_option(h, CURLOPT_PROXYAUTH, schemes);
  if (sign_in.credentials.empty()) set_option(h, CURLOPT_PROXYUSERPWD, ":");
}

}  // namespace

header_list request_headers(const std::string& content_type, bool signs_in_on_connection) {
  header_list headers(curl_slist_append(nullptr, "Expect:"));
  if (!headers) throw std::bad_alloc();
  const std::string content_type_header = "Content-Type: " + content_type;
  if (!content_type.empty() && !curl_slist_append(headers.get(), content_type_header.c_str())) {
    throw std::bad_alloc();
  }
  if (signs_in_on_connection) return headers;
  // An empty value takes libcurl's own header out.
  for (const char* header : {"Connection: close", "Proxy-Connection:"}) {
    if (!curl_slist_append(headers.get(), header)) throw std::bad_alloc();
  }
  return headers;
}

void set_transfer_options(CURL* h, exchange& state, unread_sink& sink, char* error_buffer,
                          const endpoint& address, const header_list& headers,
                          const transfer_limits& limits) {
  set_option(h, CURLOPT_ERRORBUFFER, error_buffer);
  set_option(h, CURLOPT_CURLU, address.url.get());
  set_option(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // libcurl follows no redirect itself: piclink does, hop by hop (http/redirect). The limit
  // stays as it was for anything libcurl still counts against it (see gave_up_signing_in).
  set_option(h, CURLOPT_MAXREDIRS, limits.max_redirects);
  // HTTP/1.1 even where the host offers HTTP/2: each upload has a connection of its own, so
  // HTTP/2 gains nothing, and with libcurl's HTTP/2 an upload takes twice the time and a
  // reply sent before the body is read is never seen.
  set_option(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Nothing of one upload is kept for the next: its own connection, closed at its end, and
  // no DNS answer or TLS session kept in the run's multi handle.
  set_option(h, CURLOPT_FRESH_CONNECT, 1L);
  set_option(h, CURLOPT_FORBID_REUSE, 1L);
  set_option(h, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
  set_option(h, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  set_option(h, CURLOPT_POST, 1L);
  set_option(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(state.body.size()));
  set_option(h, CURLOPT_HTTPHEADER, headers.get());
  set_option(h, CURLOPT_UPLOAD_BUFFERSIZE, upload_buffer_size);
  set_option(h, CURLOPT_READFUNCTION, callbacks::read_body);
  set_option(h, CURLOPT_READDATA, &state);
  set_option(h, CURLOPT_SEEKFUNCTION, callbacks::seek_body);
  set_option(h, CURLOPT_SEEKDATA, &state);
  set_option(h, CURLOPT_WRITEFUNCTION, callbacks::write_reply);
  set_option(h, CURLOPT_WRITEDATA, &state);
  set_option(h, CURLOPT_HEADERFUNCTION, callbacks::note_header);
  set_option(h, CURLOPT_HEADERDATA, &state);
  // libcurl tells its debug function what goes out and comes in only when verbose; the
  // function keeps it all from standard error.
  set_option(h, CURLOPT_DEBUGFUNCTION, callbacks::watch_traffic);
  set_option(h, CURLOPT_DEBUGDATA, &state);
  set_option(h, CURLOPT_VERBOSE, 1L);
  // A proxy's answer to CONNECT is not the service's reply: libcurl reports it itself, and
  // the debug function sees a 407's schemes.
  set_option(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set_proxy_sign_in(h, state.sign_in);
  set_option(h, CURLOPT_OPENSOCKETFUNCTION, callbacks::open_socket);
  set_option(h, CURLOPT_OPENSOCKETDATA, &state);
  set_option(h, CURLOPT_SOCKOPTFUNCTION, callbacks::note_socket);
  set_option(h, CURLOPT_SOCKOPTDATA, &state);
  set_option(h, CURLOPT_CLOSESOCKETFUNCTION, callbacks::close_socket);
  set_option(h, CURLOPT_CLOSESOCKETDATA, &sink);
  set_option(h, CURLOPT_XFERINFOFUNCTION, callbacks::watch_transfer);
  set_option(h, CURLOPT_XFERINFODATA, &state);
  set_option(h, CURLOPT_NOPROGRESS, 0L);
  set_option(h, CURLOPT_ACCEPT_ENCODING, "");
  set_option(h, CURLOPT_USERAGENT, (std::string("piclink/") + version).c_str());
  set_option(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  set_option(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  set_option(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_timeout.count()));
}

void set_proxy(CURL* h, bool secure, const std::vector<proxy_setting>& variables,
               const std::optional<proxy_choice>& system_choice) {
  std::string proxy;  // empty: none, whatever the environment says
  if (const proxy_setting* named = applicable_proxy(secure, variables)) {
    proxy = named->value;
  } else if (system_choice) {
    proxy = system_choice->proxy;
  }
  std::string exceptions;
  for (const std::string_view name : no_proxy_names) {
    const auto found = std::find_if(variables.begin(), variables.end(), [&](const auto& variable) {
      return variable.name == name && !variable.value.empty();
    });
    if (found != variables.end()) {
      exceptions = found->value;
      break;
    }
  }
  set_option(h, CURLOPT_PROXY, proxy.c_str());
  set_option(h, CURLOPT_NOPROXY, exceptions.c_str());
}

}  // namespace piclink
