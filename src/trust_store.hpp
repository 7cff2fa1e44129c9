#pragma once
// The certificate store of a run: built once from the trust anchors and handed to every TLS
// connection, the service's and an https proxy's alike, so that no upload reads a bundle
// again.

#include <curl/curl.h>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "failure.hpp"
#include "trust_anchors.hpp"

namespace piclink {

class trust_store;

// What one transfer's TLS connections share with the run: the store they verify with, and
// what their handshakes showed, an https proxy's first, then the service's.
struct tls_watch {
  // The store, kept alive for the transfer; where it is null, the first TLS connection
  // takes the one that provide gives (a plain upload needs one only when a proxy or a
  // redirect brings TLS).
  std::shared_ptr<const trust_store> store;
  std::function<outcome<std::shared_ptr<const trust_store>>()> provide;
  // Why nothing could be trusted, when provide failed.
  std::string untrusted;
  // What providing the store threw, kept from libcurl's C frames.
  std::exception_ptr escaped;
  // What one handshake showed of its peer.
  struct peer {
    bool outdated = false;  // it offered only TLS 1.1 or older, which piclink refuses
    std::string refused;    // why its certificate was refused, if it was
  };
  // The handshakes begun, and what the first two showed: a later one (after a redirect)
  // shares the second's notes.
  int handshakes = 0;
  std::array<peer, 2> peers{};
};

// A certificate store in which a connection finds the authorities that verify its peer.
class trust_store {
 public:
  // Whether stores can be handed to libcurl's connections: its TLS library must be the
  // OpenSSL that piclink is built with.
  static bool usable_with_libcurl();

  // Builds the store from anchors: the file is read now, whole (it must be a regular file
  // holding certificates); the directories are searched whenever a connection needs an
  // authority. A failure says which file could not be read, and why.
  static outcome<std::shared_ptr<const trust_store>> build(const trust_anchors& anchors);

  ~trust_store();
  trust_store(const trust_store&) = delete;
  trust_store& operator=(const trust_store&) = delete;

  // Has the TLS connections of handle verify with watch's store alone, libcurl's own CA
  // settings cleared, and note in watch what their handshakes show; watch must outlive the
  // transfer.
  static void attach(CURL* handle, tls_watch& watch);

 private:
  struct state;
  explicit trust_store(std::unique_ptr<state> owned);
  // libcurl's hook for a new TLS context: see attach.
  static CURLcode use_store(CURL* handle, void* tls_context, void* watch);
  std::unique_ptr<state> state_;
};

}  // namespace piclink
