#pragma once
// What one transfer's TLS connections share with the run.

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "base/failure.hpp"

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

}  // namespace piclink
