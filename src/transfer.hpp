#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "failure.hpp"
#include "transport.hpp"

namespace piclink {

// Bounds on one exchange. The defaults are the program's; tests shorten them.
struct transfer_limits {
  // Giving up on a connection that is not made within this time.
  std::chrono::milliseconds connect_timeout{30'000};
  // Abandoning a transfer in which no byte moves for this long.
  std::chrono::seconds stall_timeout{120};
  // The most redirects followed for one upload.
  long max_redirects = 30;
  // A reply body beyond this size is refused: real replies take a few KiB, and reading one
  // may take a few times its size in memory.
  std::size_t max_reply_bytes = std::size_t{1} << 20;
  // A CA bundle to trust instead of the system's; verification itself is never off.
  std::string ca_bundle;
};

class curl_library;
class curl_run;

// POSTs body to target (an absolute http or https URL whose query is complete), with the
// given Content-Type, over a fresh connection in run; follows redirects within limits. An
// https upload is never redirected to plain http. An empty progress costs nothing. A
// failure says in plain words why the exchange ended without a reply.
outcome<http_reply> post(curl_run& run, const std::string& target, const std::string& content_type,
                         request_body& body, const transfer_limits& limits,
                         const progress_callback& progress = {});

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
