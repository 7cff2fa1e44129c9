#include "http/failure_description.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "base/ascii.hpp"
#include "base/messages.hpp"
#include "http/reply_tracking.hpp"
#include "proxy/proxy_sign_in.hpp"
#include "proxy/redact.hpp"

namespace piclink {
namespace {

// libcurl's limits on a reply's headers, which its messages do not state: one line may
// take CURL_MAX_HTTP_HEADER (100 KiB in every libcurl), all of them
// MAX_HTTP_RESP_HEADER_SIZE (300 KiB since libcurl 8.3, which brought that limit, and in
// Debian 12's 7.88.1, which has it; checked in Debian's source).
constexpr std::string_view header_line_limit = "100 KiB";
constexpr std::string_view headers_limit = "300 KiB";

// libcurl's message as piclink shows it: without trailing blanks, and without the
// credentials of any proxy setting it quotes.
std::string libcurl_message(std::string_view message, const std::vector<proxy_setting>& proxies) {
  const auto end = message.find_last_not_of(" \t\r\n");
  message = message.substr(0, end == std::string_view::npos ? 0 : end + 1);
  return without_proxy_credentials(std::string(message), proxies);
}

// Whether a proxy setting names an https proxy.
bool https_proxy(const proxy_setting& setting) {
  return ascii_starts_with_folded(setting.value, "https://");
}

// Whether an upload goes first to a proxy.
enum class proxy_use { none, maybe, surely };

// Whether an upload goes first to the proxy that the variable for its scheme names (see
// applicable_proxy), counting only https proxies when https_only; maybe, where no_proxy may
// send the upload past that proxy.
proxy_use first_proxy(bool secure, const std::vector<proxy_setting>& proxies, bool https_only) {
  const proxy_setting* proxy = applicable_proxy(secure, proxies);
  if (proxy == nullptr || (https_only && !https_proxy(*proxy))) return proxy_use::none;
  const bool bypass = std::any_of(proxies.begin(), proxies.end(), lists_exceptions);
  return bypass ? proxy_use::maybe : proxy_use::surely;
}

// Who answers the first TLS handshake of an upload: the https proxy that the variable for
// its scheme names, or the service; either where no_proxy may send the upload past that
// proxy.
std::string_view first_tls_peer(bool secure, const std::vector<proxy_setting>& proxies) {
  switch (first_proxy(secure, proxies, true)) {
    case proxy_use::surely:
      return "proxy";
    case proxy_use::maybe:
      return "proxy or the service";
    case proxy_use::none:
      break;
  }
  return "service";
}

// Who a handshake of the transfer was with: the second is always the service's, through an
// https proxy.
std::string_view tls_peer(std::size_t handshake, const tls_watch& tls, bool secure,
                          const std::vector<proxy_setting>& proxies) {
  if (handshake > 0) return "service";
  return tls.handshakes > 1 ? "proxy" : first_tls_peer(secure, proxies);
}

// What a failed TLS handshake showed in plain words, if it showed something: a peer that
// offered only old versions, or a certificate that was refused. libcurl reports the
// latter through an https proxy as a broken connection.
std::optional<std::string> tls_failure(const tls_watch& tls, bool secure,
                                       const std::vector<proxy_setting>& proxies) {
  for (std::size_t handshake = 0; handshake < tls.peers.size(); ++handshake) {
    const auto& peer = tls.peers[handshake];
    const std::string_view who = tls_peer(handshake, tls, secure, proxies);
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

// Why a name could not be resolved, as far as what the name servers did was seen.
std::string_view unresolved_because(const name_server_replies& name_servers) {
  if (name_servers.answered) return "no such host";
  if (name_servers.silent) return "no answer from the name servers in /etc/resolv.conf";
  return "no such host, or no answer from the name servers";
}

// What a blank at either end of a proxy setting's value is, in words ("ends in a space"),
// or nothing: an easy slip in cmd, where "set https_proxy=http://h:3128 & piclink ..." keeps
// the space before the "&".
std::string_view blank_at_an_end(std::string_view value) {
  if (value.ends_with(' ')) return " ends in a space";
  if (value.ends_with('\t')) return " ends in a tab";
  if (value.starts_with(' ')) return " begins with a space";
  if (value.starts_with('\t')) return " begins with a tab";
  return "";
}

// A proxy setting that libcurl cannot parse, named by its variable, its value quoted so
// that blanks show, where libcurl's message quotes it ("Unsupported proxy syntax in
// '<value>'", checked against Debian 12's 7.88.1). A setting with a user name and password
// is left to without_proxy_credentials, which repeats nothing of its value.
std::optional<std::string> unparsable_proxy(const failed_transfer& ended,
                                            const std::vector<proxy_setting>& proxies) {
  constexpr std::string_view syntax = "Unsupported proxy syntax in '";
  const std::string_view message = ended.message;
  if (ended.code != CURLE_COULDNT_RESOLVE_PROXY || !message.starts_with(syntax) ||
      !message.ends_with('\'') || message.size() <= syntax.size() + 1) {
    return std::nullopt;
  }
  const std::string_view quoted = message.substr(syntax.size(), message.size() - syntax.size() - 1);
  const proxy_setting* applicable = applicable_proxy(ended.secure, proxies);
  const auto quoting = [&](const proxy_setting& setting) {
    return setting.value == quoted && proxy_credentials(setting.value).empty();
  };
  const auto found = std::find_if(proxies.begin(), proxies.end(), quoting);
  const proxy_setting* setting = applicable != nullptr && quoting(*applicable) ? applicable
                                 : found != proxies.end()                      ? &*found
                                                                               : nullptr;
  if (setting == nullptr) return std::nullopt;
  return "the proxy setting in " + setting->name + " cannot be read: \"" + setting->value + "\"" +
         std::string(blank_at_an_end(setting->value)) +
         "; it must be [scheme://][user:password@]host[:port]";
}

// A name that could not be resolved, named, in plain words, where libcurl's message says
// that is why the transfer failed (as libcurl words it since 7.x; checked against Debian
// 12's 7.88.1): it could not resolve the service's host or the proxy's, or the time for a
// connection ran out while it was resolving one, which it does not name.
std::optional<std::string> unresolved(const failed_transfer& ended,
                                      const std::vector<proxy_setting>& proxies) {
  constexpr std::string_view host = "Could not resolve host: ";
  constexpr std::string_view proxy = "Could not resolve proxy: ";
  constexpr std::string_view timed_out = "Resolving timed out after ";
  const std::string_view message = ended.message;
  const std::string because(unresolved_because(ended.name_servers));
  if (ended.code == CURLE_COULDNT_RESOLVE_HOST && message.starts_with(host)) {
    return "cannot resolve " + std::string(message.substr(host.size())) + ": " + because;
  }
  if (ended.code == CURLE_COULDNT_RESOLVE_PROXY && message.starts_with(proxy)) {
    return "cannot resolve the proxy " + std::string(message.substr(proxy.size())) + ": " + because;
  }
  if (ended.code == CURLE_OPERATION_TIMEDOUT && message.starts_with(timed_out)) {
    std::string who = ended.host.empty() ? "the service's host" : ended.host;
    switch (first_proxy(ended.secure, proxies, false)) {
      case proxy_use::surely:
        who = "the proxy's host";
        break;
      case proxy_use::maybe:
        who += " or the proxy's host";
        break;
      case proxy_use::none:
        break;
    }
    return "cannot resolve " + who + ": no answer from the name servers after " +
           std::string(message.substr(timed_out.size()));
  }
  return std::nullopt;
}

}  // namespace

std::string describe_failure(const failed_transfer& ended, const tls_watch& tls,
                             std::chrono::seconds stall_timeout,
                             const std::vector<proxy_setting>& proxies) {
  const CURLcode code = ended.code;
  const std::string_view message =
      ended.message.empty() ? std::string_view(curl_easy_strerror(code)) : ended.message;
  if (!tls.untrusted.empty() &&
      (code == CURLE_SSL_CACERT_BADFILE || code == CURLE_PEER_FAILED_VERIFICATION)) {
    return tls.untrusted;
  }
  if (code == CURLE_SSL_CONNECT_ERROR || code == CURLE_PEER_FAILED_VERIFICATION) {
    if (auto described = tls_failure(tls, ended.secure, proxies)) return std::move(*described);
  }
  if (code == CURLE_PEER_FAILED_VERIFICATION && ended.proxy_refused) {
    return "the proxy's certificate was refused: " + libcurl_message(message, proxies);
  }
  // Once the request under way has begun to go out, only the stall limit times a transfer
  // out: piclink sets no limit on its whole length, and its connection's is over. (A
  // connection that stalls before the first byte of the request leaves gets libcurl's
  // words.)
  if (code == CURLE_OPERATION_TIMEDOUT && ended.request_began) {
    return "no data moved for " + std::to_string(stall_timeout.count()) +
           " s, so the upload was given up";
  }
  // libcurl words a socket it could not open as a connection that failed. (The socket may
  // have been the proxy's, so no host is named.)
  if (code == CURLE_COULDNT_CONNECT && !ended.socket_refused.empty()) {
    return "cannot open a connection: " + std::string(ended.socket_refused);
  }
  if (auto described = unparsable_proxy(ended, proxies)) return std::move(*described);
  if (auto described = unresolved(ended, proxies)) {
    return libcurl_message(*described, proxies);
  }
  // Too many headers fail with a broken connection's code and this message alone; a line
  // beyond its limit fails as an allocation would, with no message (checked against
  // Debian 12's libcurl 7.88.1).
  if (ended.message.starts_with("Too large response headers")) {
    return "the reply's headers are larger than the " + std::string(headers_limit) +
           " that libcurl accepts";
  }
  // libcurl refuses a Content-Length that is negative or starts with no digit itself,
  // before piclink sees it, with this message (Debian 12's 7.88.1); piclink refuses the
  // other lengths that cannot frame a body, and says so in the same words.
  if (code == CURLE_WEIRD_SERVER_REPLY && ended.message.starts_with("Invalid Content-Length")) {
    return std::string(length_failure(length_fault::not_a_number));
  }
  if (code == CURLE_OUT_OF_MEMORY && ended.message.empty()) {
    if (ended.reading_headers) {
      return "a header line of the reply is longer than the " + std::string(header_line_limit) +
             " that libcurl accepts";
    }
    if (ended.awaiting_status_line) {
      return "the reply's status line is longer than the " + std::string(header_line_limit) +
             " that libcurl accepts";
    }
  }
  return libcurl_message(message, proxies);
}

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

}  // namespace piclink
