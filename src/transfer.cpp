#include "transfer.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "chunked_framing.hpp"
#include "curl_handles.hpp"
#include "curl_run.hpp"
#include "host_name.hpp"
#include "piclink_version.hpp"
#include "redact.hpp"
#include "result_line.hpp"
#include "status_line.hpp"
#include "text_bytes.hpp"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace piclink {
namespace {

// The size of the buffer that libcurl hands the body's reads. For a big file 256 KiB takes
// a third less CPU time than libcurl's default of 64 KiB; larger buffers save no more and
// only add to the resident memory.
constexpr long upload_buffer_size = 256 * 1024;

// What the callbacks share with post() during one exchange.
struct exchange {
  CURL* handle = nullptr;
  request_body* body = nullptr;
  const progress_callback* progress = nullptr;
  std::string response;
  std::size_t max_reply_bytes = 0;
  std::string callback_failure;  // set when a callback stopped the transfer
  std::exception_ptr escaped;    // what a callback threw, kept from libcurl's C frames
  // The status of the latest final (not 1xx) reply whose header block is complete, and how
  // many such replies the exchange has had, redirects included.
  long final_status = 0;
  long final_replies = 0;
  bool stopped_for_reply = false;  // the transfer was stopped because its reply is in hand
  // What the connection had received but libcurl had not read when it was closed.
  std::string unread;
  bool reading_headers = false;  // a reply's header block has begun and not yet ended
  // A request's headers have gone out, and the status line of its reply (the final one,
  // after any interim 1xx) has not yet come whole.
  bool awaiting_status_line = false;
  bool chunked_headers = false;  // the header block being read announces a chunked body
  // The framing of the latest final reply's body, when it is chunked.
  std::optional<chunked_framing> chunked;
  tls_watch tls;  // what the TLS handshakes showed
};

// Runs a callback's work so that no exception unwinds through libcurl's C frames: one that
// escapes is kept in state, to end the upload as a failure once libcurl has returned, and
// the callback gives libcurl abort, its value for stopping the transfer.
template <typename Result, typename Work>
Result guarded(exchange& state, Result abort, Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    state.escaped = std::current_exception();
    return abort;
  }
}

size_t read_body(char* buffer, size_t size, size_t count, void* context) {
  auto& state = *static_cast<exchange*>(context);
  return guarded(state, size_t{CURL_READFUNC_ABORT}, [&]() -> size_t {
    const auto got = state.body->read(buffer, size * count);
    if (!got) {
      state.callback_failure = got.error().message;
      return CURL_READFUNC_ABORT;
    }
    return *got;
  });
}

int seek_body(void* context, curl_off_t offset, int origin) {
  auto& state = *static_cast<exchange*>(context);
  if (origin != SEEK_SET || offset != 0) return CURL_SEEKFUNC_CANTSEEK;
  return guarded(state, int{CURL_SEEKFUNC_FAIL},
                 [&] { return state.body->rewind() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL; });
}

// Keeps bytes of the reply's body and returns how many, or, beyond the limit, says so in
// state and returns libcurl's error value.
size_t take_reply(exchange& state, const char* data, std::size_t bytes) {
  if (bytes > state.max_reply_bytes - state.response.size()) {
    // The limit in the largest unit that states it exactly.
    const std::size_t limit = state.max_reply_bytes, kib = 1024, mib = kib * kib;
    const std::string stated =
        limit >= mib && limit % mib == 0   ? std::to_string(limit / mib) + " MiB"
        : limit >= kib && limit % kib == 0 ? std::to_string(limit / kib) + " KiB"
                                           : std::to_string(limit) + " bytes";
    state.callback_failure =
        "the reply is larger than " + stated + std::string(beyond_any_real_reply);
    return CURL_WRITEFUNC_ERROR;
  }
  state.response.append(data, bytes);
  return bytes;
}

size_t write_reply(char* data, size_t size, size_t count, void* context) {
  auto& state = *static_cast<exchange*>(context);
  return guarded(state, size_t{CURL_WRITEFUNC_ERROR},
                 [&] { return take_reply(state, data, size * count); });
}

// Whether a header line announces a chunked body: a Transfer-Encoding that names chunked.
bool announces_chunked(std::string_view line) {
  constexpr std::string_view name = "transfer-encoding:";
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  const auto equal = [&](char a, char b) { return lower(a) == lower(b); };
  if (line.size() < name.size() || !std::equal(name.begin(), name.end(), line.begin(), equal)) {
    return false;
  }
  constexpr std::string_view chunked = "chunked";
  return std::search(line.begin() + name.size(), line.end(), chunked.begin(), chunked.end(),
                     equal) != line.end();
}

// Notes the end of each reply's header block: a final reply's status starts a new body.
void note_header_line(exchange& state, std::string_view line) {
  if (!state.reading_headers) state.chunked_headers = false;  // a new block begins
  state.reading_headers = true;
  state.awaiting_status_line = false;
  if (announces_chunked(line)) state.chunked_headers = true;
  if (line == "\r\n" || line == "\n") {
    state.reading_headers = false;
    long status = 0;
    curl_easy_getinfo(state.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) {
      state.final_status = status;
      ++state.final_replies;
      state.response.clear();
      state.chunked.reset();
      if (state.chunked_headers) state.chunked.emplace();
    } else {
      state.awaiting_status_line = true;  // an interim reply: the final one follows
    }
  }
}

size_t note_header(char* data, size_t size, size_t count, void* context) {
  auto& state = *static_cast<exchange*>(context);
  return guarded(state, size_t{CURL_WRITEFUNC_ERROR}, [&] {
    note_header_line(state, std::string_view(data, size * count));
    return size * count;
  });
}

// Notes each request's headers going out, after which its reply's status line is awaited,
// and follows the framing of a chunked reply body in its raw bytes, which libcurl hands
// here before it takes the framing off; libcurl's other notes are of no use here. libcurl
// takes no answer but 0 from it, so watch_transfer stops a transfer in which it failed.
int watch_traffic(CURL*, curl_infotype type, char* data, size_t size, void* context) {
  auto& state = *static_cast<exchange*>(context);
  return guarded(state, 0, [&] {
    if (type == CURLINFO_HEADER_OUT) state.awaiting_status_line = true;
    if (type == CURLINFO_DATA_IN && state.chunked) {
      state.chunked->take(std::string_view(data, size));
    }
    return 0;
  });
}

// Whether libcurl has read a final reply to the request now under way: each followed
// redirect adds a request, each complete final header block a reply.
bool answered_request_under_way(const exchange& state) {
  long redirects = 0;
  curl_easy_getinfo(state.handle, CURLINFO_REDIRECT_COUNT, &redirects);
  return state.final_replies == redirects + 1;
}

// Whether the reply to the request now under way has arrived, its body complete where the
// body matters: a status other than 200 is the whole answer, a 200 needs every byte that
// its Content-Length announced, or the last chunk of a chunked body. A redirect is not an
// answer while libcurl may follow it.
bool reply_in_hand(const exchange& state) {
  if (!answered_request_under_way(state)) return false;  // a redirect was followed since
  if (state.final_status != 200) return true;
  if (state.chunked) return state.chunked->whole();
  curl_off_t announced = -1;
  curl_off_t received = 0;
  curl_easy_getinfo(state.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  curl_easy_getinfo(state.handle, CURLINFO_SIZE_DOWNLOAD_T, &received);
  return announced >= 0 && received == announced;
}

// Reports progress when asked to, and stops sending a body that the service has already
// answered: a complete reply that came early (a refusal, a limit) is the upload's outcome,
// and a service that no longer reads would otherwise hold the rest of the body until the
// stall limit. Stops the transfer, too, once a callback has thrown.
int watch_transfer(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto& state = *static_cast<exchange*>(context);
  if (state.escaped) return 1;
  return guarded(state, 1, [&] {
    const std::uint64_t sent = static_cast<std::uint64_t>(uploaded);
    if (state.progress != nullptr && *state.progress) (*state.progress)(sent, state.body->size());
    const bool early = state.final_replies > 0 && sent < state.body->size() &&
                       (state.final_status < 300 || state.final_status >= 400);
    if (early && reply_in_hand(state)) {
      state.stopped_for_reply = true;
      return 1;
    }
    return 0;
  });
}

// An endpoint address, parsed once: the transfer is handed the parsed form.
struct endpoint {
  url_handle url;
  std::string scheme;  // lower case
};

// Parses target, which must be an absolute http or https URL; otherwise says why not.
outcome<endpoint> parse_endpoint(const std::string& target) {
  url_handle url(curl_url());
  if (!url) throw std::bad_alloc();
  if (const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, target.c_str(), 0)) {
    return failed(std::string("invalid endpoint address: ") + curl_url_strerror(code));
  }
  // A parsed address always has a scheme: only a failed allocation leaves it without.
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || scheme == nullptr) {
    throw std::bad_alloc();
  }
  std::string name(scheme);
  curl_free(scheme);
  if (name != "http" && name != "https") {
    return failed("unsupported scheme \"" + name + "\" in endpoint address: use http or https");
  }
  // An international host name goes to libcurl in its ASCII form: libcurl's own
  // conversion depends on the locale, or is not built in at all.
  char* host = nullptr;
  if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host != nullptr) {
    const std::string given(host);
    curl_free(host);
    if (std::any_of(given.begin(), given.end(), [](char c) { return !is_ascii(c); })) {
      const auto ascii = ascii_host_name(given);
      if (!ascii) return unexpected<failure>(ascii.error());
      if (curl_url_set(url.get(), CURLUPART_HOST, ascii->c_str(), 0) != CURLUE_OK) {
        return failed(invalid_host_name(given));
      }
    }
  }
  return endpoint{std::move(url), std::move(name)};
}

// The value of a header in the last reply (not a redirect's), or empty.
std::string last_reply_header(CURL* handle, const char* name) {
  curl_header* header = nullptr;
  if (curl_easy_header(handle, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK) return {};
  return header->value;
}

// Closes a connection's socket for libcurl, first taking what it received but libcurl did
// not read: a service that refuses a body often answers and resets the connection at once,
// and libcurl, still sending, may fail on the reset before it reads the answer. Windows
// drops what a reset connection received, so there the answer is lost.
// The context is the run's unread_sink: a connection closed after its transfer ended has
// nowhere to put what it holds. The socket is closed whatever happens: what it held is
// only dropped when there is no memory to keep it.
int close_socket(void* context, curl_socket_t connection) {
#ifdef _WIN32
  static_cast<void>(context);
  return closesocket(connection) == 0 ? 0 : 1;
#else
  std::string* unread = *static_cast<std::string**>(context);
  if (unread != nullptr && unread->empty()) {
    char buffer[1024];
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, MSG_DONTWAIT);
    try {
      if (got > 0) unread->assign(buffer, static_cast<std::size_t>(got));
    } catch (...) {
      unread->clear();
    }
  }
  return ::close(connection) == 0 ? 0 : 1;
#endif
}

// Where close_socket puts what it takes, while a transfer runs: the transfer's own buffer.
class unread_sink {
 public:
  explicit unread_sink(std::string& unread) { current() = &unread; }
  ~unread_sink() { current() = nullptr; }
  unread_sink(const unread_sink&) = delete;
  unread_sink& operator=(const unread_sink&) = delete;

  // The buffer of the transfer under way, or null between transfers (one thread only).
  static std::string*& current() {
    static std::string* sink = nullptr;
    return sink;
  }
};

// The status of a reply that the connection received for the request under way but libcurl
// never read (see close_socket), when that is the answer by itself: not 200, whose body
// matters, and not an interim 1xx.
std::optional<long> unread_refusal(const exchange& state) {
  if (answered_request_under_way(state)) return std::nullopt;  // libcurl read its reply
  const auto status = status_line_code(state.unread);
  if (!status || *status < 200 || *status == 200) return std::nullopt;
  return status;
}

// libcurl's description of a failure as piclink shows it: without trailing blanks, and
// without the credentials of any proxy setting it quotes.
std::string libcurl_message(std::string_view message, const run_settings& run) {
  const auto end = message.find_last_not_of(" \t\r\n");
  message = message.substr(0, end == std::string_view::npos ? 0 : end + 1);
  return without_proxy_credentials(std::string(message), run.proxy_settings());
}

// Whether a proxy setting names an https proxy.
bool https_proxy(const proxy_setting& setting) {
  constexpr std::string_view scheme = "https://";
  return setting.value.size() >= scheme.size() &&
         std::equal(scheme.begin(), scheme.end(), setting.value.begin(),
                    [](char lower, char given) { return lower == (given | 0x20); });
}

// Who answers the first TLS handshake of an upload: the https proxy that the variable for
// its scheme names (https_proxy, else all_proxy; http_proxy for plain http), or the
// service; either where no_proxy may send the upload past that proxy.
std::string_view first_tls_peer(bool secure, const std::vector<proxy_setting>& settings) {
  const auto set = [&](std::string_view name) {
    return std::find_if(settings.begin(), settings.end(), [&](const proxy_setting& setting) {
      return setting.name == name && !setting.value.empty();
    });
  };
  const std::initializer_list<std::string_view> https_names = {"https_proxy", "HTTPS_PROXY",
                                                               "all_proxy", "ALL_PROXY"};
  const std::initializer_list<std::string_view> http_names = {"http_proxy", "all_proxy",
                                                              "ALL_PROXY"};
  for (const std::string_view name : secure ? https_names : http_names) {
    const auto found = set(name);
    if (found == settings.end()) continue;
    if (!https_proxy(*found)) break;
    return set("no_proxy") != settings.end() || set("NO_PROXY") != settings.end()
               ? "proxy or the service"
               : "proxy";
  }
  return "service";
}

// Who a handshake of the transfer was with: the second is always the service's, through an
// https proxy.
std::string_view tls_peer(std::size_t handshake, const tls_watch& tls, bool secure,
                          const run_settings& run) {
  if (handshake > 0) return "service";
  return tls.handshakes > 1 ? "proxy" : first_tls_peer(secure, run.proxy_settings());
}

// What a failed TLS handshake showed in plain words, if it showed something: a peer that
// offered only old versions, or a certificate that was refused. libcurl reports the
// latter through an https proxy as a broken connection.
std::optional<std::string> tls_failure(const tls_watch& tls, bool secure, const run_settings& run) {
  for (std::size_t handshake = 0; handshake < tls.peers.size(); ++handshake) {
    const auto& peer = tls.peers[handshake];
    const std::string_view who = tls_peer(handshake, tls, secure, run);
    if (peer.outdated) {
      return "the " + std::string(who) +
             " offers only TLS 1.1 or older, which piclink refuses as unsafe";
    }
    if (!peer.refused.empty()) {
      const std::string problem = "SSL certificate problem: " + peer.refused;
      if (who == "service") return problem;
      return "the " + std::string(who == "proxy" ? "proxy's" : "proxy's or the service's") +
             " certificate was refused: " + problem;
    }
  }
  return std::nullopt;
}

// A failed transfer in plain words: piclink's own for the stall limit, a status line and
// reply headers beyond libcurl's limits, an outdated TLS peer and a proxy's certificate,
// libcurl's (see libcurl_message) for the rest.
std::string describe_failure(CURLcode code, const char* error_buffer, const exchange& state,
                             bool secure, const transfer_limits& limits, const run_settings& run) {
  const std::string_view message = error_buffer[0] != '\0' ? error_buffer : "";
  long proxy_verification = 0;
  curl_easy_getinfo(state.handle, CURLINFO_PROXY_SSL_VERIFYRESULT, &proxy_verification);
  const bool proxy_refused = code == CURLE_PEER_FAILED_VERIFICATION && proxy_verification != 0;
  if (!state.tls.untrusted.empty() &&
      (code == CURLE_SSL_CACERT_BADFILE || code == CURLE_PEER_FAILED_VERIFICATION)) {
    return state.tls.untrusted;
  }
  if (code == CURLE_SSL_CONNECT_ERROR || code == CURLE_PEER_FAILED_VERIFICATION) {
    if (auto described = tls_failure(state.tls, secure, run)) return std::move(*described);
  }
  if (proxy_refused) {
    return "the proxy's certificate was refused: " +
           libcurl_message(message.empty() ? curl_easy_strerror(code) : message, run);
  }
  if (code == CURLE_OPERATION_TIMEDOUT && message.starts_with("Operation too slow")) {
    return "no data moved for " + std::to_string(limits.stall_timeout.count()) +
           " s, so the upload was given up";
  }
  if (message.starts_with("Too large response headers")) {
    return "the reply's headers are larger than the 300 KiB that libcurl accepts";
  }
  // libcurl takes a line longer than it accepts for a failed allocation.
  if (code == CURLE_OUT_OF_MEMORY && message.empty() && state.reading_headers) {
    return "a header line of the reply is longer than the 100 KiB that libcurl accepts";
  }
  if (code == CURLE_OUT_OF_MEMORY && message.empty() && state.awaiting_status_line) {
    return "the reply's status line is longer than the 100 KiB that libcurl accepts";
  }
  return libcurl_message(message.empty() ? curl_easy_strerror(code) : message, run);
}

// Whether a transfer ended because its connection broke or stalled, which may happen after
// the reply arrived: the service need not read a body it has already answered.
bool broke_off(CURLcode code) {
  return code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_PARTIAL_FILE ||
         code == CURLE_OPERATION_TIMEDOUT;
}

// The request headers piclink sets itself: the body's Content-Type, and no
// "Expect: 100-continue": a server that ignores it costs a one-second wait per upload, and
// one that honours it a round trip, while it saves nothing for a service that answers,
// refusals included, only after reading the body.
header_list request_headers(const std::string& content_type) {
  const std::string content_type_header = "Content-Type: " + content_type;
  header_list headers(curl_slist_append(nullptr, content_type_header.c_str()));
  if (!headers || !curl_slist_append(headers.get(), "Expect:")) throw std::bad_alloc();
  return headers;
}

// Sets up handle to POST state's body to address with headers, within limits; every
// pointer handed to libcurl must outlive the transfer.
void set_up(CURL* h, exchange& state, char* error_buffer, const endpoint& address,
            const header_list& headers, const transfer_limits& limits) {
  const bool secure = address.scheme == "https";
  set_option(h, CURLOPT_ERRORBUFFER, error_buffer);
  set_option(h, CURLOPT_CURLU, address.url.get());
  set_option(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Once the user asked for TLS, the file never travels in the clear.
  set_option(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  set_option(h, CURLOPT_FOLLOWLOCATION, 1L);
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
  set_option(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(state.body->size()));
  set_option(h, CURLOPT_HTTPHEADER, headers.get());
  set_option(h, CURLOPT_UPLOAD_BUFFERSIZE, upload_buffer_size);
  set_option(h, CURLOPT_READFUNCTION, read_body);
  set_option(h, CURLOPT_READDATA, &state);
  set_option(h, CURLOPT_SEEKFUNCTION, seek_body);
  set_option(h, CURLOPT_SEEKDATA, &state);
  set_option(h, CURLOPT_WRITEFUNCTION, write_reply);
  set_option(h, CURLOPT_WRITEDATA, &state);
  set_option(h, CURLOPT_HEADERFUNCTION, note_header);
  set_option(h, CURLOPT_HEADERDATA, &state);
  // libcurl tells its debug function what goes out and comes in only when verbose; the
  // function keeps it all from standard error.
  set_option(h, CURLOPT_DEBUGFUNCTION, watch_traffic);
  set_option(h, CURLOPT_DEBUGDATA, &state);
  set_option(h, CURLOPT_VERBOSE, 1L);
  // A proxy's answer to CONNECT is not the service's reply: libcurl reports it itself.
  set_option(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set_option(h, CURLOPT_CLOSESOCKETFUNCTION, close_socket);
  set_option(h, CURLOPT_CLOSESOCKETDATA, &unread_sink::current());
  set_option(h, CURLOPT_XFERINFOFUNCTION, watch_transfer);
  set_option(h, CURLOPT_XFERINFODATA, &state);
  set_option(h, CURLOPT_NOPROGRESS, 0L);
  set_option(h, CURLOPT_ACCEPT_ENCODING, "");
  set_option(h, CURLOPT_USERAGENT, (std::string("piclink/") + version).c_str());
  set_option(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  set_option(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  set_option(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_timeout.count()));
}

// Runs the transfer set up on state's handle to its end, keeping what the connection
// received unread (see close_socket).
CURLcode run_transfer(exchange& state, const run_settings& run) {
  const unread_sink sink(state.unread);
  return perform(run, state.handle);
}

// Whether libcurl stopped for a redirect away from https: it counts a redirect as followed,
// and takes its address as the effective one, before it sees that the new address's
// protocol is not allowed. A reply it cannot read fails with the same code, so the
// address tells the two apart.
bool refused_redirect(CURLcode code, const exchange& state) {
  long redirects = 0;
  char* address = nullptr;
  curl_easy_getinfo(state.handle, CURLINFO_REDIRECT_COUNT, &redirects);
  curl_easy_getinfo(state.handle, CURLINFO_EFFECTIVE_URL, &address);
  return code == CURLE_UNSUPPORTED_PROTOCOL && redirects > 0 && address != nullptr &&
         !std::string_view(address).starts_with("https:");
}

// What an exception that a callback kept from libcurl (see guarded) amounts to, in plain
// words.
std::string escaped_failure(const std::exception_ptr& escaped) {
  try {
    std::rethrow_exception(escaped);
  } catch (const std::bad_alloc&) {
    return std::string(out_of_memory);
  } catch (const std::exception& e) {
    return "the upload stopped on an unexpected failure: " + std::string(e.what());
  } catch (...) {
    return "the upload stopped on an unexpected failure";
  }
}

// What a finished transfer that ended with code amounts to: the last reply, or why there is
// none in plain words. A reply that arrived before the connection broke or stalled is still
// the answer, and a refusal that libcurl never read (see unread_refusal) too.
outcome<http_reply> outcome_of(CURLcode code, exchange& state, const char* error_buffer,
                               bool secure, const transfer_limits& limits,
                               const run_settings& run) {
  for (const auto& escaped : {state.escaped, state.tls.escaped}) {
    if (escaped) return failed(escaped_failure(escaped));
  }
  if (code != CURLE_OK && !state.stopped_for_reply) {
    if (!state.callback_failure.empty()) return failed(state.callback_failure);
    const bool answered = broke_off(code) && state.final_replies > 0 && reply_in_hand(state);
    if (!answered) {
      if (broke_off(code)) {
        if (const auto status = unread_refusal(state)) return http_reply{*status, {}, {}};
      }
      if (secure && refused_redirect(code, state)) return failed(std::string(left_https));
      return failed(describe_failure(code, error_buffer, state, secure, limits, run));
    }
  }
  http_reply reply;
  if (code == CURLE_OK) {
    curl_easy_getinfo(state.handle, CURLINFO_RESPONSE_CODE, &reply.status);
  } else {
    reply.status = state.final_status;
  }
  reply.content_type = last_reply_header(state.handle, "Content-Type");
  reply.body = std::move(state.response);
  return reply;
}

}  // namespace

outcome<http_reply> post(const std::string& target, const std::string& content_type,
                         request_body& body, const transfer_limits& limits,
                         const progress_callback& progress) {
  run_settings& run = settings();
  auto address = parse_endpoint(target);
  if (!address) return unexpected<failure>(std::move(address).error());
  const bool secure = address->scheme == "https";

  easy_handle handle(curl_easy_init());
  if (!handle) throw std::bad_alloc();
  exchange state;
  state.handle = handle.get();
  state.body = &body;
  state.progress = &progress;
  state.max_reply_bytes = limits.max_reply_bytes;
  char error_buffer[CURL_ERROR_SIZE] = {};
  const header_list headers = request_headers(content_type);
  set_up(handle.get(), state, error_buffer, *address, headers, limits);
  const auto trusted = set_trust(handle.get(), run, limits.ca_bundle, secure, state.tls);
  if (!trusted) return unexpected<failure>(trusted.error());

  const CURLcode code = run_transfer(state, run);
  return outcome_of(code, state, error_buffer, secure, limits, run);
}

}  // namespace piclink
