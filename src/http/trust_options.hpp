#pragma once
// The TLS options of a transfer: which authorities it trusts, and how.

#include <curl/curl.h>

#include <string>

#include "base/failure.hpp"
#include "http/curl_run.hpp"
#include "tls/tls_watch.hpp"

namespace piclink {

// Points a transfer, and an https proxy on its way, at the run's trust anchors, or at
// ca_bundle alone when it is not empty (tests), and refuses TLS older than 1.2.
// Verification itself is never turned off. An https endpoint gets the run's store and
// watch notes its handshakes; a plain http one, which needs trust only when a redirect or
// a proxy brings TLS, leaves libcurl to read the anchors then. Fails, saying why, when an
// https endpoint cannot be verified at all; a plain one then trusts nothing. Where Windows
// verifies, a revocation server that cannot be reached does not fail the upload; a
// certificate known to be revoked still does.
outcome<void> set_trust(CURL* handle, curl_run& run, const std::string& ca_bundle, bool secure,
                        tls_watch& watch);

}  // namespace piclink
