#include "http/transfer.hpp"

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/messages.hpp"
#include "http/curl_handles.hpp"
#include "http/curl_run.hpp"
#include "http/early_reply.hpp"
#include "http/endpoint.hpp"
#include "http/exchange.hpp"
#include "http/failure_description.hpp"
#include "http/name_servers.hpp"
#include "http/redirect.hpp"
#include "http/transfer_options.hpp"
#include "http/trust_options.hpp"
#include "proxy/system_proxy_rules.hpp"

namespace piclink {
namespace {

// The value of a header in the last reply (not a redirect's), or empty.
std::string last_reply_header(CURL* handle, const char* name) {
  curl_header* header = nullptr;
  if (curl_easy_header(handle, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK) return {};
  return header->value;
}

// Whether the proxy refused to open a tunnel with 407, asking for a sign-in.
bool tunnel_refused_sign_in(const exchange& state) {
  long status = 0;
  curl_easy_getinfo(state.handle, CURLINFO_HTTP_CONNECTCODE, &status);
  return status == 407;
}

// The host of the address the transfer was at when it ended (a redirect's, after one), or
// empty.
std::string current_host(CURL* handle) {
  char* address = nullptr;
  curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &address);
  const url_handle url(curl_url());
  char* host = nullptr;
  if (!url || address == nullptr ||
      curl_url_set(url.get(), CURLUPART_URL, address, 0) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) {
    return {};
  }
  return std::string(curl_text(host).get());
}

// What libcurl, the exchange and the name servers (name_servers) showed of a transfer that
// ended with code.
failed_transfer what_failed(CURLcode code, const exchange& state, const char* error_buffer,
                            bool secure, const name_server_replies& name_servers) {
  long redirects = 0;
  long proxy_verification = 0;
  curl_easy_getinfo(state.handle, CURLINFO_REDIRECT_COUNT, &redirects);
  curl_easy_getinfo(state.handle, CURLINFO_PROXY_SSL_VERIFYRESULT, &proxy_verification);
  return {.code = code,
          .secure = secure,
          .request_began = state.replies.request_began(redirects),
          .proxy_refused = proxy_verification != 0,
          .reading_headers = state.replies.reading_headers(),
          .awaiting_status_line = state.replies.awaiting_status_line(),
          .message = error_buffer,
          .host = current_host(state.handle),
          .socket_refused = state.socket_refused,
          .name_servers = name_servers};
}

// A failure's line, which says so where it names a proxy the system's settings chose
// (system_choice).
std::string named_origin(std::string line, const std::optional<proxy_choice>& system_choice) {
  if (system_choice) line = with_proxy_origin(std::move(line), *system_choice);
  return line;
}

// The reply libcurl read, with status: its Content-Type and the body kept.
http_reply read_reply(exchange& state, long status) {
  return {.status = status,
          .content_type = last_reply_header(state.handle, "Content-Type"),
          .body = std::move(state.response)};
}

// What a finished transfer that ended with code amounts to: the last reply, or why there is
// none in plain words. A transfer stopped for its reply has that reply, and whether one
// that libcurl ended with an error has an answer all the same is early_reply's to tell. A
// tunnel that the proxy refused for its sign-in says so in piclink's words, whatever
// libcurl says. A failure that names a proxy the system's settings chose (system_choice)
// says so.
outcome<http_reply> outcome_of(CURLcode code, exchange& state, const char* error_buffer,
                               bool secure, const transfer_limits& limits, const curl_run& run,
                               const std::optional<proxy_choice>& system_choice) {
  if (state.escaped) return failed(escaped_failure(state.escaped));
  if (state.tls.escaped) return failed(escaped_failure(state.tls.escaped));
  if (code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(state.handle, CURLINFO_RESPONSE_CODE, &status);
    return read_reply(state, status);
  }
  if (state.stopped_for_reply) return read_reply(state, state.replies.final_status());
  if (!state.callback_failure.empty()) return failed(state.callback_failure);
  if (tunnel_refused_sign_in(state)) {
    return failed(
        named_origin(describe_proxy_refusal(state.sign_in, state.proxy_offers), system_choice));
  }
  if (const auto answer = answer_despite(code, state.replies, counted(state), state.unread.bytes)) {
    return answer->read ? read_reply(state, answer->status) : http_reply{answer->status, {}, {}};
  }
  return failed(named_origin(
      describe_failure(what_failed(code, state, error_buffer, secure, run.name_servers()),
                       state.tls, limits.stall_timeout, run.proxy_settings()),
      system_choice));
}

// The body of a request that carries none: a GET after a 301, 302 or 303.
class no_body final : public request_body {
 public:
  std::uint64_t size() const override { return 0; }
  outcome<std::size_t> read(char*, std::size_t) override { return std::size_t{0}; }
  bool rewind() override { return true; }
};

// One transfer of an upload and what it showed of the proxy's sign-in.
struct attempt {
  outcome<http_reply> result;
  bool proxy_refused = false;  // the proxy answered the upload with 407 in the end
  // What the proxy's first 407 taught, where the upload then signed in.
  std::optional<proxy_scheme> learned;
};

// One request of an upload to address, over a fresh connection in run, signing in to a
// proxy as sign_in has it: the POST of body with the given Content-Type, or, with body
// null, a GET. Its result is the reply, whose Location, for a redirect, goes to location,
// or why there is none; fails only where the handle cannot be set up to verify the service.
outcome<attempt> try_once(curl_run& run, const endpoint& address, const std::string& content_type,
                          request_body* body, const transfer_limits& limits,
                          const progress_callback& progress, const proxy_sign_in& sign_in,
                          const std::optional<proxy_choice>& system_choice, std::string& location) {
  CURL* const handle = run.fresh_handle();
  no_body nothing;
  exchange state(handle, body != nullptr ? *body : nothing, progress, limits.max_reply_bytes,
                 sign_in);
  char error_buffer[CURL_ERROR_SIZE] = {};
  // A plain-http request goes to its proxy itself, not through a tunnel, and a 407's
  // sign-in may then need the same connection. The system's choice may be no proxy at all.
  const bool proxied =
      !state.sign_in.variable.empty() || (system_choice && !system_choice->proxy.empty());
  const bool signs_in_on_connection = !address.secure() && proxied && state.sign_in.signs_in();
  const header_list headers =
      request_headers(body != nullptr ? content_type : std::string(), signs_in_on_connection);
  set_transfer_options(handle, state, run.sink(), error_buffer, address, headers, limits);
  if (body == nullptr) set_option(handle, CURLOPT_HTTPGET, 1L);
  set_proxy(handle, address.secure(), run.proxy_settings(), system_choice);
  PICLINK_TRY(set_trust(handle, run, limits.ca_bundle, address.secure(), state.tls));
  run.name_servers() = {};
  watch_name_servers(handle, run.name_servers());

  // What the transfer's connections received unread goes to the exchange as they close.
  const unread_sink::use sink(run.sink(), state.unread);
  const CURLcode code = perform(run, handle);
  long tunnel_status = 0;
  curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &tunnel_status);
  // Through a tunnel the proxy's answers are the CONNECT's; otherwise they are replies.
  const bool refused =
      tunnel_status == 407 || (!address.secure() && state.replies.final_status() == 407);
  const bool passed = (tunnel_status >= 200 && tunnel_status < 300) ||
                      (!address.secure() && state.replies.final_replies() > 0);
  attempt tried{
      .result = outcome_of(code, state, error_buffer, address.secure(), limits, run, system_choice),
      .proxy_refused = refused,
      .learned = std::nullopt};
  if (tried.result && follows_redirect(tried.result->status)) {
    location = last_reply_header(handle, "Location");
  }
  if (state.proxy_offers.refused() && passed && !refused) {
    tried.learned = learned_scheme(state.sign_in, state.proxy_offers.first_offered(),
                                   state.proxy_offers.first_more());
  }
  return tried;
}

// One request of an upload to address, as try_once makes it, starting with the scheme
// that the run learned its proxy asks for. Where the proxy refuses that scheme now, it is
// forgotten, and the request is made once more as it would have been without it.
outcome<http_reply> send_once(curl_run& run, const endpoint& address,
                              const std::string& content_type, request_body* body,
                              const transfer_limits& limits, const progress_callback& progress,
                              std::string& location) {
  // Where no variable sets a proxy, the system's settings may (Windows), for each address.
  const std::optional<proxy_choice> system_choice =
      run.system_proxies().choose(address, run.proxy_settings());
  proxy_sign_in sign_in = choose_proxy_sign_in(address.secure(), run.proxy_settings(), run.sspi());
  const std::string proxy = system_choice ? system_choice->proxy : sign_in.variable;
  if (!proxy.empty()) sign_in.first = run.proxy_schemes().starting(proxy);

  PICLINK_TRY_LET(tried, try_once(run, address, content_type, body, limits, progress, sign_in,
                                  system_choice, location));
  if (sign_in.first != proxy_scheme::none && tried->proxy_refused &&
      (body == nullptr || body->rewind())) {
    run.proxy_schemes().learn(proxy, proxy_scheme::none);
    sign_in.first = proxy_scheme::none;
    location.clear();
    PICLINK_TRY_LET(again, try_once(run, address, content_type, body, limits, progress, sign_in,
                                    system_choice, location));
    *tried = std::move(*again);
  }
  if (!proxy.empty() && sign_in.first == proxy_scheme::none && tried->learned) {
    run.proxy_schemes().learn(proxy, *tried->learned);
  }
  return std::move(tried->result);
}

}  // namespace

outcome<http_reply> post(curl_run& run, const outgoing_request& request,
                         const transfer_limits& limits, const progress_callback& progress) {
  request_body& body = request.body;
  const std::string& content_type = request.content_type;
  PICLINK_TRY_LET(address, parse_endpoint(request.url));
  redirect_chain chain(std::move(*address), limits.max_redirects);
  // A GET sends nothing: the meter stays where the body left it, awaiting the reply.
  progress_callback awaiting;
  if (progress) {
    awaiting = [&](std::uint64_t, std::uint64_t) { progress(body.size(), body.size()); };
  }
  for (;;) {
    std::string location;
    PICLINK_TRY_LET(reply,
                    send_once(run, chain.current(), content_type, chain.posts() ? &body : nullptr,
                              limits, chain.posts() ? progress : awaiting, location));
    PICLINK_TRY_LET(followed, chain.take(reply->status, location));
    if (!*followed) return std::move(*reply);
    // A 307 or 308 sends the whole body again.
    if (chain.posts() && !body.rewind()) {
      return failed("the file could not be read again from its start to follow a redirect");
    }
  }
}

curl_transport::curl_transport(const curl_library& library, transfer_limits limits)
    : library_(library), limits_(std::move(limits)) {}

curl_transport::~curl_transport() = default;

outcome<http_reply> curl_transport::send(const outgoing_request& request,
                                         const progress_callback& progress) {
  if (!library_.ready()) return failed("cannot initialise libcurl");
  if (!run_) run_ = std::make_unique<curl_run>();
  return post(*run_, request, limits_, progress);
}

}  // namespace piclink
