#pragma once
// The certificate store of a run: built once from the trust anchors and handed to every TLS
// connection, the service's and an https proxy's alike, so that no upload reads a bundle
// again.

#include <memory>
#include <string_view>

#include "base/failure.hpp"
#include "tls/tls_watch.hpp"
#include "tls/trust_anchors.hpp"

namespace piclink {

// A certificate store in which a connection finds the authorities that verify its peer.
class trust_store {
 public:
  // Whether stores can be handed to the connections of a TLS library that names itself
  // tls_library ("OpenSSL/3.0.17"): it must be the OpenSSL that piclink is built with.
  static bool usable_with(std::string_view tls_library);

  // Builds the store from anchors: the file is read now, whole (it must be a regular file
  // holding certificates); the directories are searched whenever a connection needs an
  // authority. A failure says which file could not be read, and why.
  static outcome<std::shared_ptr<const trust_store>> build(const trust_anchors& anchors);

  ~trust_store();
  trust_store(const trust_store&) = delete;
  trust_store& operator=(const trust_store&) = delete;

  // Has a new TLS context (an OpenSSL SSL_CTX) verify with this store alone, refusing a
  // peer's certificate that names no host as a subject alternative name (whose common name
  // would otherwise stand in), and note in notes what its handshake shows; notes must
  // outlive the connection. False when there was no memory to do so.
  bool install(void* tls_context, tls_watch::peer& notes) const;

 private:
  struct state;
  explicit trust_store(std::unique_ptr<state> owned);
  std::unique_ptr<state> state_;
};

}  // namespace piclink
