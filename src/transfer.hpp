#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "failure.hpp"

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

// A request body of known size that the transfer pulls in order and may rewind.
class request_body {
 public:
  virtual ~request_body() = default;
  // The exact number of bytes the body holds, announced as its Content-Length.
  virtual std::uint64_t size() const = 0;
  // Copies up to capacity next bytes into buffer and returns how many, 0 at the end; or
  // says why the body cannot be produced.
  virtual outcome<std::size_t> read(char* buffer, std::size_t capacity) = 0;
  // Starts the body over from its first byte; false if that is impossible.
  virtual bool rewind() = 0;
};

// The last reply of an exchange, after redirects and content decoding.
struct http_reply {
  long status = 0;
  std::string content_type;
  std::string body;
};

// Told, while a transfer runs, how many bytes of the request body have been handed to the
// network so far, of how many in all; sent equals total while the reply is awaited. Called
// often, from inside the transfer: it must be quick and must not throw.
using progress_callback = std::function<void(std::uint64_t sent, std::uint64_t total)>;

// POSTs body to target (an absolute http or https URL whose query is complete), with the
// given Content-Type, over a fresh connection; follows redirects within limits. An https
// upload is never redirected to plain http. An empty progress costs nothing. A failure
// says in plain words why the exchange ended without a reply.
outcome<http_reply> post(const std::string& target, const std::string& content_type,
                         request_body& body, const transfer_limits& limits,
                         const progress_callback& progress = {});

}  // namespace piclink
