#pragma once
// Early replies, in one place: a service may answer before it has read the whole body, and
// may then reset or stall the connection while libcurl is still sending. This decides
// whether the sending stops for such a reply, and whether a transfer that libcurl ended
// with an error has an answer all the same. The decisions are pure, over what the reply
// tracker and libcurl counted; what a closing connection received that libcurl never read
// is kept here too.

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/reply_tracking.hpp"

namespace piclink {

// libcurl's counts for the transfer under way, which tell whether the reply to its request
// is in hand (see reply_tracker::in_hand).
struct transfer_counts {
  long redirects = 0;           // the redirects libcurl has followed
  std::int64_t announced = -1;  // the body length the reply announced, -1 for none
  std::int64_t received = 0;    // the bytes of the body received so far
};

// What the transfer does once the headers of a final reply are in.
enum class after_headers {
  read_on,   // the body matters: a 200, or a proxy's 407 that libcurl signs in to
  answered,  // the status is the whole answer: the transfer stops, its body never read
  unframed,  // the Content-Length cannot frame the body: the transfer stops, and fails
};

// The first question, once the headers of a final reply with status are in: a reply whose
// length cannot be told (fault) is discarded whatever its status, as RFC 9112 §6.3 has it;
// a status other than 200 is the whole answer by itself (a redirect's Location among its
// headers) unless libcurl acts on it, a proxy's 407 that it signs in to (signs_in), so
// nothing of its body is read, decoded or waited for.
after_headers once_headers_are_in(long status, length_fault fault, bool signs_in);

// The first question, as the body goes out, sent of its total bytes so far: whether the
// sending stops because the reply to the request under way is in hand, by replies and
// libcurl's counts. A complete reply that came early (a refusal, a limit) is the upload's
// outcome, and a service that no longer reads would otherwise hold the rest of the body
// until the stall limit. A redirect is not an answer while it may be followed, nor a
// proxy's 407 while libcurl may sign in (signs_in); once the whole body is sent, the reply
// is read as any other.
bool stops_sending(const reply_tracker& replies, const transfer_counts& counts, bool signs_in,
                   std::uint64_t sent, std::uint64_t total);

// A reply that is the upload's answer though libcurl ended the transfer with an error.
struct early_answer {
  long status = 0;
  // Whether libcurl read the reply, whose headers and body are then the answer; otherwise
  // only its status is known.
  bool read = false;
};

// The second question, for a transfer that libcurl ended with code (not CURLE_OK) and that
// was not stopped for its reply: whether it has an answer all the same, by replies,
// libcurl's counts and unread, the first bytes a closing connection held that libcurl
// never read. A connection that broke or stalled (a send or receive error, a body cut
// short, the stall limit) may do so after the reply came, since the service need not read
// a body it has already answered: a reply in hand is the answer, and so is the status of
// a reply that only the closing connection held, when it is the answer by itself (not
// 200, whose body matters, nor an interim 1xx). And libcurl that gave up signing in to a
// proxy that kept answering 407 (counting each sign-in's request as a redirect, or unable
// to make the sign-in) leaves the proxy's 407 as the answer.
std::optional<early_answer> answer_despite(CURLcode code, const reply_tracker& replies,
                                           const transfer_counts& counts, std::string_view unread);

// What one transfer's connections received but libcurl did not read, kept as they close.
struct unread_bytes {
  std::vector<curl_socket_t> sockets;  // the transfer's sockets still open
  std::string bytes;                   // what the first of them to hold any held

  // Whether the transfer opened socket, which is closing: it is no longer the transfer's.
  bool forget(curl_socket_t socket) {
    const auto found = std::find(sockets.begin(), sockets.end(), socket);
    if (found == sockets.end()) return false;
    sockets.erase(found);
    return true;
  }
};

// Where a run's closing connections put what they received but libcurl did not read: the
// transfer under way, or nowhere between transfers. A connection may be closed after its
// transfer ended, so the sink outlives every transfer of the run. One thread only.
class unread_sink {
 public:
  // Points the sink at a transfer's unread bytes until the guard is gone.
  class use {
   public:
    use(unread_sink& sink, unread_bytes& unread) : sink_(sink) { sink_.current_ = &unread; }
    ~use() { sink_.current_ = nullptr; }
    use(const use&) = delete;
    use& operator=(const use&) = delete;

   private:
    unread_sink& sink_;
  };

  // The unread bytes of the transfer under way, or null.
  unread_bytes* current() const { return current_; }

 private:
  unread_bytes* current_ = nullptr;
};

namespace callbacks {

// libcurl's callback that closes a socket, whose context is the run's sink: first puts what
// the socket received but libcurl did not read in the sink's transfer, when the socket is
// that transfer's (POSIX; Windows drops what a reset connection received, so there it only
// closes).
int close_socket(void* context, curl_socket_t connection);

}  // namespace callbacks

}  // namespace piclink
