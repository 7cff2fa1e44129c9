// For builds without OpenSSL of their own: libcurl reads the trust anchors itself.
#include "tls/trust_store.hpp"

namespace piclink {

struct trust_store::state {};

bool trust_store::usable_with(std::string_view) { return false; }

outcome<std::shared_ptr<const trust_store>> trust_store::build(const trust_anchors&) {
  return failed("this build of piclink cannot build a certificate store");
}

trust_store::trust_store(std::unique_ptr<state> owned) : state_(std::move(owned)) {}

trust_store::~trust_store() = default;

bool trust_store::install(void*, tls_watch::peer&) const { return false; }

}  // namespace piclink
