#include "http/trust_options.hpp"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "base/join.hpp"
#include "base/messages.hpp"
#include "http/curl_handles.hpp"
#include "tls/trust_anchors.hpp"
#include "tls/trust_store.hpp"

namespace piclink {
namespace {

// Has the TLS connections of h, the service's and an https proxy's, read file and the
// directories in path (':'-separated) for their authorities; null for neither.
void set_ca_options(CURL* h, const char* file, const char* path) {
  set_option(h, CURLOPT_CAINFO, file);
  set_option(h, CURLOPT_CAPATH, path);
  set_option(h, CURLOPT_PROXY_CAINFO, file);
  set_option(h, CURLOPT_PROXY_CAPATH, path);
}

// Has libcurl read anchors itself for each TLS connection of h, the service's and an https
// proxy's; empty anchors trust nothing. libcurl copies the strings.
void set_anchor_options(CURL* h, const trust_anchors& anchors) {
  const std::string directories = join(anchors.directories, ":");
  const char* file = anchors.file.empty() ? nullptr : anchors.file.c_str();
  const char* path = directories.empty() ? nullptr : directories.c_str();
  set_ca_options(h, file, path);
}

// Hands a connection's TLS context the transfer's store, made now if the transfer has none
// yet, and watches its handshake. libcurl calls it for an https proxy's connection and then
// for the service's. What making the store throws is kept in watch, and fails the
// connection.
CURLcode use_store(CURL*, void* tls_context, void* context) {
  auto& watch = *static_cast<tls_watch*>(context);
  if (!watch.store) {
    try {
      auto provided = watch.provide ? watch.provide() : failed("no certificate store");
      if (!provided) {
        watch.untrusted = provided.error().message;
        return CURLE_SSL_CACERT_BADFILE;
      }
      watch.store = std::move(*provided);
    } catch (...) {
      watch.escaped = std::current_exception();
      return CURLE_OUT_OF_MEMORY;
    }
  }
  const auto handshake =
      std::min<std::size_t>(static_cast<std::size_t>(watch.handshakes), watch.peers.size() - 1);
  if (!watch.store->install(tls_context, watch.peers[handshake])) return CURLE_OUT_OF_MEMORY;
  ++watch.handshakes;
  return CURLE_OK;
}

// Has the TLS connections of h verify with watch's store alone, libcurl's own CA settings
// cleared, and note in watch what their handshakes show; watch must outlive the transfer.
void attach_store(CURL* h, tls_watch& watch) {
  set_ca_options(h, nullptr, nullptr);
  // libcurl keeps no store of its own between connections: the run's is the only one.
  set_option(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  set_option(h, CURLOPT_SSL_CTX_FUNCTION, use_store);
  set_option(h, CURLOPT_SSL_CTX_DATA, &watch);
}

// Why anchors cannot verify anything, if they cannot: none at all, or a file that is not a
// regular file (which libcurl would wait on for ever, were it a FIFO).
std::optional<std::string> unusable(const trust_anchors& anchors) {
  if (anchors.file.empty() && anchors.directories.empty()) {
    return "found no trusted certificate authorities on this system; name a bundle of them "
           "with SSL_CERT_FILE";
  }
  std::error_code error;
  const auto status = std::filesystem::status(anchors.file, error);
  if (!anchors.file.empty() && !error && status.type() != std::filesystem::file_type::regular) {
    return cannot_read_trusted_certificates(anchors.file, not_a_regular_file);
  }
  return std::nullopt;
}

}  // namespace

outcome<void> set_trust(CURL* h, curl_run& run, const std::string& ca_bundle, bool secure,
                        tls_watch& watch) {
  set_option(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  set_option(h, CURLOPT_PROXY_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!run.pem_trust()) {
    set_option(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    set_option(h, CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    return {};
  }
  // Only a self-signed authority is an anchor, as in OpenSSL's own verification: libcurl
  // would otherwise let any certificate of the store end a chain, so an intermediate beside
  // its root would shed the root's name constraints, expiry, path length and distrust.
  set_option(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NO_PARTIALCHAIN));
  set_option(h, CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NO_PARTIALCHAIN));
  const outcome<trust_anchors> anchors =
      ca_bundle.empty() ? run.anchors() : trust_anchors{ca_bundle, {}};
  const std::optional<std::string> why =
      anchors ? unusable(*anchors) : std::optional(anchors.error().message);
  // Whatever cannot be verified fails an https upload at once; a plain one fails only if a
  // proxy or a redirect brings TLS, and then says why.
  if (why && secure) return failed(*why);
  if (!run.store_usable()) {
    set_anchor_options(h, why ? trust_anchors{} : *anchors);
    if (why) watch.untrusted = *why;
    return {};
  }
  if (why) {
    watch.provide = [why] { return outcome<std::shared_ptr<const trust_store>>(failed(*why)); };
  } else if (secure) {
    PICLINK_TRY_LET(store, run.store(*anchors));
    watch.store = std::move(*store);
  } else {
    watch.provide = [&run, chosen = *anchors] { return run.store(chosen); };
  }
  attach_store(h, watch);
  return {};
}

}  // namespace piclink
