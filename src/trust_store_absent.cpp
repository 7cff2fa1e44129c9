// For builds without OpenSSL of their own: libcurl reads the trust anchors itself.
#include "trust_store.hpp"

namespace piclink {

struct trust_store::state {};

bool trust_store::usable_with_libcurl() { return false; }

outcome<std::shared_ptr<const trust_store>> trust_store::build(const trust_anchors&) {
  return failed("this build of piclink cannot build a certificate store");
}

trust_store::trust_store(std::unique_ptr<state> owned) : state_(std::move(owned)) {}

trust_store::~trust_store() = default;

CURLcode trust_store::use_store(CURL*, void*, void*) { return CURLE_NOT_BUILT_IN; }

void trust_store::attach(CURL*, tls_watch&) {}

}  // namespace piclink
