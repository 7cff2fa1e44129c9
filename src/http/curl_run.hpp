#pragma once
// libcurl for the whole program and for one run: its global state, what the uploads of a
// run share, and running one transfer.

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <vector>

#include "base/failure.hpp"
#include "http/curl_handles.hpp"
#include "http/early_reply.hpp"
#include "http/name_servers.hpp"
#include "http/system_proxy.hpp"
#include "proxy/proxy_sign_in.hpp"
#include "proxy/proxy_variables.hpp"
#include "tls/trust_anchors.hpp"
#include "tls/trust_store.hpp"

namespace piclink {

// libcurl's global state: set up once, by the program's entry, before anything else uses
// libcurl, and torn down when the program is done with it. SSLKEYLOGFILE is cleared first,
// so that no TLS secret, and with it the API key, is ever written to a file.
class curl_library {
 public:
  curl_library() : ready_(start()) {}
  ~curl_library();
  curl_library(const curl_library&) = delete;
  curl_library& operator=(const curl_library&) = delete;

  // Whether libcurl could be set up: without it, no upload can be made.
  bool ready() const { return ready_; }

 private:
  // Clears SSLKEYLOGFILE and sets libcurl up; false if it could not be.
  static bool start();
  bool ready_;
};

// What every upload of a run shares: the trust anchors and the certificate store built
// from them at the first https upload, the proxy settings, the multi handle in which
// transfers run, the sink where closing connections put what libcurl did not read, and
// the notes of what the name servers did for the transfer under way.
// Connections, TLS sessions and DNS answers are never kept (see post()); of a proxy's
// sign-in only the scheme it asked for is. Made and used while a curl_library is alive.
class curl_run {
 public:
  // Reads the proxy settings and where the trust anchors are.
  curl_run();
  curl_run(const curl_run&) = delete;
  curl_run& operator=(const curl_run&) = delete;

  CURLM* multi() const { return multi_.get(); }
  // False where the operating system's store verifies servers.
  bool pem_trust() const { return pem_trust_; }
  // Whether the run's store can be handed to libcurl's connections: its TLS library is the
  // OpenSSL piclink is built with.
  bool store_usable() const { return store_usable_; }
  // Whether libcurl signs in through Windows' SSPI, which can sign in as the Windows user.
  bool sspi() const { return sspi_; }
  // The run's trust anchors, or why they could not be found.
  const outcome<trust_anchors>& anchors() const { return anchors_; }
  // The store built from anchors: the run's own, made on first use and kept, or (tests)
  // one for other anchors, made afresh.
  outcome<std::shared_ptr<const trust_store>> store(const trust_anchors& anchors);
  // The proxy variables as the environment sets them, no_proxy's among them: libcurl is
  // handed what they say, and reads none itself.
  const std::vector<proxy_setting>& proxy_settings() const { return proxy_settings_; }
  // The sign-in scheme each proxy asked for in its first 407 of the run, which later uploads
  // through it start with.
  learned_proxy_schemes& proxy_schemes() { return proxy_schemes_; }
  // The system's proxy settings, where no variable sets a proxy (Windows).
  system_proxy& system_proxies() { return system_proxy_; }
  // Where the run's connections put what they received but libcurl did not read.
  unread_sink& sink() { return sink_; }
  // What the name servers did for the lookups of the transfer under way (see
  // watch_name_servers), kept by the run: the handle's resolver keeps a pointer to it.
  name_server_replies& name_servers() { return name_servers_; }
  const name_server_replies& name_servers() const { return name_servers_; }
  // The transfer handle for the next upload, with every option at its default. The run
  // keeps one and resets it for each upload (options, the request's state and what it
  // reported): only libcurl's set-up of a handle, which for its name resolver reads the
  // system's resolver settings, is kept from one upload to the next.
  CURL* fresh_handle();

 private:
  unread_sink sink_;  // outlives the multi handle, whose connections may close late
  // Outlives the handle, whose resolver notes in it.
  name_server_replies name_servers_;
  multi_handle multi_;
  easy_handle easy_;  // never in the multi handle between uploads
  bool pem_trust_ = false;
  bool store_usable_ = false;
  bool sspi_ = false;
  outcome<trust_anchors> anchors_;
  std::optional<outcome<std::shared_ptr<const trust_store>>> store_;
  std::vector<proxy_setting> proxy_settings_;
  learned_proxy_schemes proxy_schemes_;
  system_proxy system_proxy_;
};

// Runs one transfer to its end in the run's multi handle and returns its outcome.
CURLcode perform(const curl_run& run, CURL* handle);

}  // namespace piclink
