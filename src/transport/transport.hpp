#pragma once
// The seam between an upload and the network: the request an upload hands over, and the
// reply or failure it gets back. libcurl's transport is in http/transfer.hpp; tests use one
// that keeps requests in memory.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/failure.hpp"

namespace piclink {

// A request body of known size that the transport pulls in order and may rewind.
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

// One upload's request: a POST of body, with the given Content-Type, to url (an absolute
// http or https URL whose query is complete).
struct outgoing_request {
  const std::string& url;
  const std::string& content_type;
  request_body& body;
};

// Sends an upload's request and brings back the final reply.
class transport {
 public:
  virtual ~transport() = default;
  // Sends request and returns the last reply, after any redirects, or why there is none in
  // plain words; a failure to read the body is the body's own failure. Tells progress
  // (when not empty) how much of the body has been sent.
  virtual outcome<http_reply> send(const outgoing_request& request,
                                   const progress_callback& progress) = 0;
};

}  // namespace piclink
