#pragma once
// What the uploads of one run share, and running one transfer within it.

#include <curl/curl.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "curl_handles.hpp"
#include "trust_anchors.hpp"

namespace piclink {

// libcurl's global state, set up once for the whole run and torn down at exit.
class curl_library {
 public:
  curl_library() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw std::runtime_error("cannot initialise libcurl");
    }
  }
  ~curl_library() { curl_global_cleanup(); }
  curl_library(const curl_library&) = delete;
  curl_library& operator=(const curl_library&) = delete;
};

// What every upload of a run shares, all of it configuration: libcurl's global state, the
// trust anchors, and the multi handle that keeps the certificate store built from a bundle
// file, so that a bundle is parsed once per run rather than once per upload (from a hashed
// directory, each connection reads only the certificates it needs). Connections, TLS
// sessions and DNS answers are never kept (see post()).
class run_settings {
 public:
  // Sets up libcurl and reads where the trust anchors are.
  run_settings();
  run_settings(const run_settings&) = delete;
  run_settings& operator=(const run_settings&) = delete;

  CURLM* multi() const { return multi_.get(); }
  // False where the operating system's store verifies servers.
  bool pem_trust() const { return pem_trust_; }
  const trust_anchors& anchors() const { return anchors_; }
  // The proxy settings libcurl may read from the environment, as they are set.
  const std::vector<std::string>& proxy_settings() const { return proxy_settings_; }

 private:
  curl_library library_;  // first in, last out
  multi_handle multi_;
  bool pem_trust_ = false;
  trust_anchors anchors_;
  std::vector<std::string> proxy_settings_;
};

// The run's settings, made on first use.
run_settings& settings();

// Points a transfer at the run's trust anchors, or at ca_bundle alone when it is not empty
// (tests). Verification itself is never turned off. Where Windows verifies, a revocation
// server that cannot be reached does not fail the upload; a certificate known to be revoked
// still does.
void set_trust(CURL* handle, const run_settings& run, const std::string& ca_bundle);

// Runs one transfer to its end in the run's multi handle and returns its outcome.
CURLcode perform(const run_settings& run, CURL* handle);

}  // namespace piclink
