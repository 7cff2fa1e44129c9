#pragma once
// The certificate store of a run: built once from the trust anchors and handed to every TLS
// connection, the service's and an https proxy's alike, so that no upload reads a bundle
// again.

#include <curl/curl.h>

#include <array>
#include <memory>
#include <string>

#include "failure.hpp"
#include "trust_anchors.hpp"

namespace piclink {

class trust_store;

// What one transfer's TLS handshakes share with the store: the store itself, kept alive for
// the transfer, and what the handshakes showed, an https proxy's first, then the service's.
struct tls_watch {
  std::shared_ptr<const trust_store> store;
  void* native_store = nullptr;  // set by trust_store::attach
  // Why nothing is trusted, when nothing is (a plain http upload whose anchors are unusable).
  std::string untrusted;
  int handshakes = 0;
  // Per handshake: the peer offered only TLS 1.1 or older, which piclink refuses.
  std::array<bool, 2> outdated_peer{};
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

  // Has the TLS connections of handle verify with this store alone, libcurl's own CA
  // settings cleared, and note in watch what their handshakes show. The store and watch
  // must outlive the transfer.
  void attach(CURL* handle, tls_watch& watch) const;

 private:
  struct state;
  explicit trust_store(std::unique_ptr<state> owned);
  std::unique_ptr<state> state_;
};

}  // namespace piclink
