#pragma once
// One upload's transfer over libcurl, start to outcome, and the program's transport.

#include <memory>
#include <string>

#include "base/failure.hpp"
#include "transport/transfer_limits.hpp"
#include "transport/transport.hpp"

namespace piclink {

class curl_library;
class curl_run;

// Sends request, a POST of its body to its URL (absolute http or https, its query
// complete), over a fresh connection in run; follows redirects within limits. An https
// upload is never redirected to plain http. An empty progress costs nothing. A failure
// says in plain words why the exchange ended without a reply.
outcome<http_reply> post(curl_run& run, const outgoing_request& request,
                         const transfer_limits& limits, const progress_callback& progress = {});

// The program's transport: each request is a post() within the given limits, in a run
// made at the first request, so that a run that cannot be set up fails each upload with
// its own line. library must outlive the transport.
class curl_transport final : public transport {
 public:
  explicit curl_transport(const curl_library& library, transfer_limits limits = {});
  curl_transport(const curl_library&&, transfer_limits = {}) = delete;
  ~curl_transport() override;
  curl_transport(const curl_transport&) = delete;
  curl_transport& operator=(const curl_transport&) = delete;

  outcome<http_reply> send(const outgoing_request& request,
                           const progress_callback& progress) override;

 private:
  const curl_library& library_;
  transfer_limits limits_;
  std::unique_ptr<curl_run> run_;
};

}  // namespace piclink
