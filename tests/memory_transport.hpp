#pragma once
// Test support: a transport that reads each request's body whole into memory and answers
// with a set reply or failure, so that what an upload sends and how it reads the answer
// are tested without a network.

#include <string>
#include <utility>
#include <vector>

#include "transport/transport.hpp"

namespace piclink::testing {

// A request as it reached the transport.
struct sent_request {
  std::string url;
  std::string content_type;
  std::string body;           // every byte the body produced, in order
  std::uint64_t announced{};  // the size the body announced for its Content-Length
};

// Answers every request with the same outcome, after reading its body to the end in pieces
// of piece bytes. A body that fails to read fails the request with its own failure, as
// libcurl's transport does.
class memory_transport final : public transport {
 public:
  explicit memory_transport(outcome<http_reply> answer, std::size_t piece = 4096)
      : answer_(std::move(answer)), piece_(piece) {}

  outcome<http_reply> send(const outgoing_request& request,
                           const progress_callback& progress) override {
    sent_request sent{request.url, request.content_type, {}, request.body.size()};
    std::string buffer(piece_, '\0');
    for (;;) {
      const auto got = request.body.read(buffer.data(), buffer.size());
      if (!got) {
        requests_.push_back(std::move(sent));
        return unexpected<failure>(got.error());
      }
      if (*got == 0) break;
      sent.body.append(buffer.data(), *got);
      if (progress) progress(sent.body.size(), sent.announced);
    }
    requests_.push_back(std::move(sent));
    return answer_;
  }

  // The requests received so far, in order.
  const std::vector<sent_request>& requests() const { return requests_; }

 private:
  outcome<http_reply> answer_;
  std::size_t piece_;
  std::vector<sent_request> requests_;
};

}  // namespace piclink::testing
