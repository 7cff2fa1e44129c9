/*
 * Tests the decisions about early replies as tables of cases, with no network or libcurl transfer
 * involved. A helper feeds literal header blocks to a real reply tracker, and each row pairs such
 * a tracker with made-up counts, a libcurl result or leftover bytes, and the expected verdict. The
 * three tests follow a transfer's course: headers just in, body still going out, and transfer
 * ended with an error.
 */
#include "http/early_reply.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace piclink {
namespace {

// A tracker that has seen the upload's request go out and the header blocks of replies,
// each its lines without their ends, and then raw_body of the last.
reply_tracker after(std::initializer_list<std::initializer_list<std::string_view>> blocks,
                    std::string_view raw_body = {}) {
  reply_tracker replies;
  // The request is recorded before any reply, with 0 as its second argument; the tables' redirect
  // counts are judged against it.
  replies.headers_sent("POST /up HTTP/1.1\r\n", 0);
  for (const auto& block : blocks) {
    std::string status_line;
    for (const std::string_view line : block) {
      // Only the block's first line is kept, because the status is parsed from it after the other
      // lines have gone to the tracker.
      if (status_line.empty()) status_line = std::string(line) + "\r\n";
      replies.header_line(std::string(line) + "\r\n");
    }
    // The blank line closes the block, and the tracker's answer to it decides whether the headers'
    // end is reported. The parsed status is dereferenced unchecked, so each block must begin with
    // a valid status line.
    if (replies.header_line("\r\n")) replies.headers_ended(*status_line_code(status_line));
  }
  replies.raw_body(raw_body);
  return replies;
}

// The rows with a fault pair it with statuses that would otherwise give another verdict: a 407
// with a sign-in reads on when its length is sound, but is unframed when it is not, since the
// fault is tested first.
TEST(EarlyReply, ReadsOnOnlyWhereTheBodyOfAFinalReplyMatters) {
  using enum after_headers;
  const struct {
    long status;
    length_fault fault;
    bool signs_in;
    after_headers verdict;
  } cases[] = {
      {200, length_fault::none, false, read_on},
      {407, length_fault::none, true, read_on},  // libcurl signs in and asks again
      {407, length_fault::none, false, answered},
      {403, length_fault::none, false, answered},
      {302, length_fault::none, false, answered},  // its Location is among the headers
      {204, length_fault::none, false, answered},
      {200, length_fault::values_differ, false, unframed},
      {403, length_fault::too_large, false, unframed},
      {407, length_fault::not_a_number, true, unframed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(once_headers_are_in(c.status, c.fault, c.signs_in), c.verdict)
        << c.status << " signs in: " << c.signs_in;
  }
}

// Stopping needs a final reply, an unfinished body and a reply that is completely in hand; the
// rows remove one of these at a time, or use a status libcurl may still act on.
TEST(EarlyReply, StopsTheSendingOnlyForAWholeAnswerBeforeTheBodyIsSent) {
  const auto refusal = after({{"HTTP/1.1 403 Forbidden"}});
  const auto proxy_refusal = after({{"HTTP/1.1 407 Proxy Authentication Required"}});
  const auto redirect = after({{"HTTP/1.1 302 Found", "Location: /there"}});
  const auto sized = after({{"HTTP/1.1 200 OK", "Content-Length: 10"}});
  // The raw body is one two-byte chunk without the closing zero-length chunk. No length is
  // announced, so the two bytes received cannot show that the reply is complete.
  const auto chunked = after({{"HTTP/1.1 200 OK", "Transfer-Encoding: chunked"}}, "2\r\n{}\r\n");
  const auto interim = after({{"HTTP/1.1 100 Continue"}});
  // Counts are listed as redirects, announced length and received bytes: {0, 10, 4} is a reply
  // with 4 of its 10 bytes in, and {} stands for no redirects, no announced length and nothing
  // received.
  const struct {
    const char* what;
    reply_tracker replies;
    transfer_counts counts;
    bool signs_in;
    std::uint64_t sent;
    bool stops;
  } cases[] = {
      {"no reply yet", reply_tracker{}, {}, false, 10, false},
      {"an interim reply", interim, {}, false, 10, false},
      {"a refusal halfway", refusal, {}, false, 10, true},
      {"a refusal once the body is sent", refusal, {}, false, 100, false},
      {"a redirect, which may be followed", redirect, {}, false, 10, false},
      {"a proxy's 407 that libcurl signs in to", proxy_refusal, {}, true, 10, false},
      {"a proxy's 407 with no sign-in", proxy_refusal, {}, false, 10, true},
      {"a 200 with part of its length", sized, {0, 10, 4}, false, 10, false},
      {"a 200 with all of its length", sized, {0, 10, 10}, false, 10, true},
      {"a chunked 200 without its last chunk", chunked, {0, -1, 2}, false, 10, false},
      {"a refusal of a request before a redirect", refusal, {1, -1, 0}, false, 10, false},
  };
  for (const auto& c : cases) {
    // The total is fixed at 100, so a row with 10 sent is mid-body and the one with 100 sent has
    // nothing left to stop.
    EXPECT_EQ(stops_sending(c.replies, c.counts, c.signs_in, c.sent, 100), c.stops) << c.what;
  }
}

// A reply in hand counts only if the connection broke or stalled, so the same 403 answers a send
// error but not a failed connect. The last rows cover the other route: too many redirects gives an
// answer when the final status is 407, and none when it is 302.
TEST(EarlyReply, FindsTheAnswerOfATransferThatBrokeOffAfterIt) {
  const auto refusal = after({{"HTTP/1.1 403 Forbidden"}});
  const auto sized = after({{"HTTP/1.1 200 OK", "Content-Length: 10"}});
  const auto proxy_refusal = after({{"HTTP/1.1 407 Proxy Authentication Required"}});
  const auto redirect = after({{"HTTP/1.1 302 Found", "Location: /there"}});
  // Used by three rows: it yields 413 when the tracker saw no reply, but nothing when libcurl had
  // already read one or when the error was a failed name lookup.
  constexpr std::string_view unread_refusal = "HTTP/1.1 413 Payload Too Large\r\n\r\n";
  const struct {
    const char* what;
    CURLcode code;
    reply_tracker replies;
    transfer_counts counts;
    std::string_view unread;
    std::optional<long> status;
    bool read;
  } cases[] = {
      {"a refusal, then a reset", CURLE_SEND_ERROR, refusal, {}, "", 403, true},
      {"a refusal, then a stall", CURLE_OPERATION_TIMEDOUT, refusal, {}, "", 403, true},
      {"a whole 200, then a reset", CURLE_RECV_ERROR, sized, {0, 10, 10}, "", 200, true},
      {"a 200 cut short", CURLE_PARTIAL_FILE, sized, {0, 10, 4}, "", std::nullopt, false},
      {"a refusal, then no connection",
       CURLE_COULDNT_CONNECT,
       refusal,
       {},
       "",
       std::nullopt,
       false},
      {"a refusal only the closing connection held",
       CURLE_SEND_ERROR,
       reply_tracker{},
       {},
       unread_refusal,
       413,
       false},
      {"a 200 only the closing connection held",
       CURLE_SEND_ERROR,
       reply_tracker{},
       {},
       "HTTP/1.1 200 OK\r\n\r\n",
       std::nullopt,
       false},
      {"an interim reply only the connection held",
       CURLE_SEND_ERROR,
       reply_tracker{},
       {},
       "HTTP/1.1 100 Continue\r\n\r\n",
       std::nullopt,
       false},
      {"bytes that are no reply",
       CURLE_RECV_ERROR,
       reply_tracker{},
       {},
       "\x17\x03\x03",
       std::nullopt,
       false},
      {"a held refusal where libcurl read the reply",
       CURLE_RECV_ERROR,
       sized,
       {0, 10, 4},
       unread_refusal,
       std::nullopt,
       false},
      {"a held refusal and a failed name",
       CURLE_COULDNT_RESOLVE_HOST,
       reply_tracker{},
       {},
       unread_refusal,
       std::nullopt,
       false},
      {"a sign-in given up on", CURLE_TOO_MANY_REDIRECTS, proxy_refusal, {}, "", 407, false},
      {"a sign-in that could not be made", CURLE_AUTH_ERROR, proxy_refusal, {}, "", 407, false},
      {"too many redirects", CURLE_TOO_MANY_REDIRECTS, redirect, {}, "", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto answer = answer_despite(c.code, c.replies, c.counts, c.unread);
    // An assertion that ends the test on a mismatch, because the lines below dereference both
    // optionals.
    ASSERT_EQ(answer.has_value(), c.status.has_value()) << c.what;
    if (!answer) continue;
    EXPECT_EQ(answer->status, *c.status) << c.what;
    // Tells a reply whose headers and body libcurl read from one known by its status alone, as
    // with the held 413 and the abandoned sign-ins.
    EXPECT_EQ(answer->read, c.read) << c.what;
  }
}

}  // namespace
}  // namespace piclink
