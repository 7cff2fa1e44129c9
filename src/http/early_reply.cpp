#include "http/early_reply.hpp"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace piclink {
namespace {

// Whether a transfer ended because its connection broke or stalled, which may happen after
// the reply arrived.
bool broke_off(CURLcode code) {
  return code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_PARTIAL_FILE ||
         code == CURLE_OPERATION_TIMEDOUT;
}

// The status of a reply that the connection received for the request under way but libcurl
// never read, when that is the answer by itself: not 200, whose body matters, and not an
// interim 1xx.
std::optional<long> unread_refusal(const reply_tracker& replies, const transfer_counts& counts,
                                   std::string_view unread) {
  if (replies.answered(counts.redirects)) return std::nullopt;  // libcurl read its reply
  const auto status = status_line_code(unread);
  if (!status || *status < 200 || *status == 200) return std::nullopt;
  return status;
}

// Whether libcurl gave up signing in to a proxy that kept answering 407.
bool gave_up_signing_in(CURLcode code, const reply_tracker& replies) {
  return replies.final_status() == 407 &&
         (code == CURLE_TOO_MANY_REDIRECTS || code == CURLE_AUTH_ERROR);
}

}  // namespace

after_headers once_headers_are_in(long status, length_fault fault, bool signs_in) {
  if (fault != length_fault::none) return after_headers::unframed;
  if (status == 200) return after_headers::read_on;
  if (status == 407 && signs_in) return after_headers::read_on;
  return after_headers::answered;
}

bool stops_sending(const reply_tracker& replies, const transfer_counts& counts, bool signs_in,
                   std::uint64_t sent, std::uint64_t total) {
  const long status = replies.final_status();
  if (replies.final_replies() == 0 || sent >= total) return false;
  if (status >= 300 && status < 400) return false;
  if (status == 407 && signs_in) return false;
  return replies.in_hand(counts.redirects, counts.announced, counts.received);
}

std::optional<early_answer> answer_despite(CURLcode code, const reply_tracker& replies,
                                           const transfer_counts& counts, std::string_view unread) {
  if (broke_off(code) && replies.final_replies() > 0 &&
      replies.in_hand(counts.redirects, counts.announced, counts.received)) {
    return early_answer{.status = replies.final_status(), .read = true};
  }
  if (broke_off(code)) {
    if (const auto status = unread_refusal(replies, counts, unread)) {
      return early_answer{.status = *status, .read = false};
    }
  }
  if (gave_up_signing_in(code, replies)) return early_answer{.status = 407, .read = false};
  return std::nullopt;
}

namespace callbacks {

// A service that refuses a body often answers and resets the connection at once, and
// libcurl, still sending, may fail on the reset before it reads the answer. Windows drops
// what a reset connection received, so there the answer is lost. The socket is closed
// whatever happens: what it held is only dropped when there is no memory to keep it.
int close_socket([[maybe_unused]] void* context, curl_socket_t connection) {
#ifdef _WIN32
  return closesocket(connection) == 0 ? 0 : 1;
#else
  unread_bytes* unread = static_cast<const unread_sink*>(context)->current();
  if (unread != nullptr && unread->forget(connection) && unread->bytes.empty()) {
    char buffer[1024];
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, MSG_DONTWAIT);
    try {
      if (got > 0) unread->bytes.assign(buffer, static_cast<std::size_t>(got));
    } catch (...) {
      unread->bytes.clear();
    }
  }
  return ::close(connection) == 0 ? 0 : 1;
#endif
}

}  // namespace callbacks

}  // namespace piclink
