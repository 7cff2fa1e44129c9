/*
 * Checks, with tables of literal replies, the code that follows an HTTP/1.x exchange: reading a
 * status code, telling when a chunked body has ended, and keeping track of requests, header blocks
 * and redirects. The table tests of reply_tracker go through tracked, which plays an exchange in
 * the order request headers, reply header lines, end of headers, raw body, and then put one
 * question to the result. The last test makes the calls itself, because it asks questions between
 * the steps.
 */
#include "http/reply_tracking.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace piclink {
namespace {

TEST(StatusLineCode, ReadsOnlyAWellFormedHttp1StatusLine) {
  const struct {
    // After the nine characters of "HTTP/1.1 ", "503\r" passes without a reason phrase, "40" is
    // too short, and the fourth character of "4033" is neither a space nor a carriage return.
    std::string_view bytes;
    std::optional<long> code;
  } cases[] = {
      {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", 403},
      {"HTTP/1.0 407 Proxy Authentication Required\r\n", 407},
      {"HTTP/1.1 503\r\n", 503},
      {"HTTP/1.1 200 OK\r\n", 200},
      {"HTTP/1.1 40", std::nullopt},
      {"HTTP/1.1 4x3 Forbidden\r\n", std::nullopt},
      {"HTTP/1.1 4033 Forbidden\r\n", std::nullopt},
      {"HTTP/1.1 099 Low\r\n", std::nullopt},
      {"HTTP/2 403\r\n", std::nullopt},
      {"\x17\x03\x03\x00\x20", std::nullopt},  // a TLS record
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(status_line_code(c.bytes), c.code) << c.bytes;
}

TEST(ChunkedFraming, IsWholeOnlyOnceTheLastChunkAndItsBlankLineHaveCome) {
  const struct {
    // Sizes are hexadecimal in either case: 1A and 1a are both 16 + 10 = 26, the number of x's
    // that follow. In the row of size 9, the chunk's nine bytes take in the 0 and the blank line,
    // which must not count as the end.
    std::string body;
    bool whole;
  } cases[] = {
      {"5\r\nhello\r\n0\r\n\r\n", true},
      {"5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", true},
      {"1A\r\n" + std::string(26, 'x') + "\r\n0\r\n\r\n", true},
      {"1a;name=value\r\n" + std::string(26, 'x') + "\r\n000\r\n\r\n", true},
      {"5\nhello\n0\n\n", true},                          // bare line feeds
      {"0\r\nExpires: never\r\nX-Sum: 1\r\n\r\n", true},  // trailer fields
      {"5\r\nhello\r\n0\r\n\r\nleft over", true},         // bytes after the end
      {"", false},
      {"5\r\nhello\r\n", false},                        // no last chunk
      {"5\r\nhello\r\n0\r\n", false},                   // no blank line
      {"0\r\nX-Sum: 1\r\n", false},                     // a trailer, no blank line
      {"5\r\nhe", false},                               // cut in a chunk
      {"9\r\n0\r\n\r\nabc\r\n", false},                 // the end inside a chunk
      {"5\r\nhelloX\r\n0\r\n\r\n", false},              // a chunk longer than said
      {"x\r\n\r\n", false},                             // not a size
      {"\r\n0\r\n\r\n", false},                         // no size at all
      {"0\r\n\rX\r\n", false},                          // a broken blank line
      {std::string(16, 'f') + "\r\n0\r\n\r\n", false},  // a size beyond any
  };
  for (const auto& c : cases) {
    chunked_framing at_once;
    at_once.take(c.body);
    EXPECT_EQ(at_once.whole(), c.whole) << c.body;
    // However the bytes are split as they arrive.
    chunked_framing bytewise;
    // This cuts sizes and line ends apart, so the framing must keep its place between calls. The
    // view covers the loop's own copy of the byte and is good only during the call. An empty body
    // makes no call at all.
    for (const char byte : c.body) bytewise.take(std::string_view(&byte, 1));
    EXPECT_EQ(bytewise.whole(), c.whole) << c.body;
  }
}

// A reply's header block as the client hands it over, before the blank line.
struct header_block {
  // Handed to headers_ended as it stands; tracked does not check it against the status line in
  // lines, so a new row must keep the two the same.
  long status;
  // The status line first, then the fields, without line ends, which tracked adds.
  std::vector<std::string> lines;
};

// Feeds the blocks, each ended by its blank line, then the raw body of the last.
reply_tracker tracked(const std::vector<header_block>& blocks, const std::string& raw_body) {
  reply_tracker replies;
  for (const auto& block : blocks) {
    replies.headers_sent("POST /up HTTP/1.1\r\n", 0);
    // No line but the blank one may report the end of a block. A fatal ASSERT cannot be used here,
    // since it needs a function that returns void.
    for (const auto& line : block.lines) EXPECT_FALSE(replies.header_line(line + "\r\n"));
    if (replies.header_line("\r\n")) replies.headers_ended(block.status);
  }
  replies.raw_body(raw_body);
  return replies;
}

TEST(ReplyTracker, TellsWhenTheReplyToTheRequestUnderWayIsInHand) {
  const header_block refusal{403, {"HTTP/1.1 403 Forbidden"}};
  const header_block sized{200, {"HTTP/1.1 200 OK", "Content-Length: 10"}};
  const header_block chunked{200, {"HTTP/1.1 200 OK", "Transfer-Encoding: chunked"}};
  const header_block interim{100, {"HTTP/1.1 100 Continue"}};
  // The last row puts sized after this block with an empty raw body: if the redirect's chunked
  // framing carried over, the missing last chunk would keep the 200 from being in hand.
  const header_block redirect{302, {"HTTP/1.1 302 Found", "transfer-encoding: GZIP, Chunked"}};
  const struct {
    const char* what;
    std::vector<header_block> blocks;
    std::string raw_body;
    // With 1 redirect followed, the 302 alone is not the awaited reply; the 200 after it is.
    long redirects;
    // An announced length of -1 means none was given. The received count leaves out chunk framing,
    // so "2\r\n{}\r\n" counts 2. Both chunked rows have the same numbers here, and only the raw
    // body tells them apart.
    std::int64_t announced, received;
    // A 403 is in hand with no body, but a 200 must be shown to be whole, by 10 bytes of 10 or by
    // the last chunk. With neither a length nor chunks, 7 bytes prove nothing.
    bool in_hand;
  } cases[] = {
      {"no reply yet", {}, "", 0, -1, 0, false},
      {"a refusal, body or not", {refusal}, "", 0, -1, 0, true},
      {"a 200 with part of its length", {sized}, "", 0, 10, 4, false},
      {"a 200 with all of its length", {sized}, "", 0, 10, 10, true},
      {"a 200 of unknown length", {{200, {"HTTP/1.1 200 OK"}}}, "", 0, -1, 7, false},
      {"a chunked 200 without its last chunk", {chunked}, "2\r\n{}\r\n", 0, -1, 2, false},
      {"a chunked 200, whole", {chunked}, "2\r\n{}\r\n0\r\n\r\n", 0, -1, 2, true},
      {"a 200 after an interim reply", {interim, sized}, "", 0, 10, 10, true},
      {"an interim reply alone", {interim}, "", 0, -1, 0, false},
      {"a redirect being followed", {redirect}, "", 1, -1, 0, false},
      {"the reply after a chunked redirect", {redirect, sized}, "", 1, 10, 10, true},
  };
  for (const auto& c : cases) {
    const reply_tracker replies = tracked(c.blocks, c.raw_body);
    EXPECT_EQ(replies.in_hand(c.redirects, c.announced, c.received), c.in_hand) << c.what;
  }
}

TEST(ReplyTracker, FindsTheLengthsThatCannotFrameTheFinalReply) {
  using enum length_fault;
  // In a final reply "5, 6" would be values_differ, so the row with a 200 after this block shows
  // that the fault does not carry over.
  const header_block interim{100, {"HTTP/1.1 100 Continue", "Content-Length: 5, 6"}};
  const struct {
    const char* what;
    std::vector<header_block> blocks;
    // Values are compared as numbers, so 075 agrees with 75. The limit is the largest signed
    // 64-bit value, 2^63 - 1; one more is too_large.
    length_fault fault;
  } cases[] = {
      {"one length", {{200, {"HTTP/1.1 200 OK", "content-length:  75 "}}}, none},
      {"none", {{200, {"HTTP/1.1 200 OK"}}}, none},
      {"the same on two lines and in a list",
       {{200, {"HTTP/1.1 200 OK", "Content-Length: 75", "Content-Length: 75,75 , 075"}}},
       none},
      {"two lines that differ, either way round",
       {{200, {"HTTP/1.1 200 OK", "Content-Length: 80", "Content-Length: 75"}}},
       values_differ},
      {"a list that differs", {{503, {"HTTP/1.1 503 X", "Content-Length: 75, 80"}}}, values_differ},
      {"2^63", {{200, {"HTTP/1.1 200 OK", "Content-Length: 9223372036854775808"}}}, too_large},
      {"far beyond 2^64",
       {{200, {"HTTP/1.1 200 OK", "Content-Length: 99999999999999999999999999"}}},
       too_large},
      {"2^63 - 1 counts",
       {{200, {"HTTP/1.1 200 OK", "Content-Length: 9223372036854775807"}}},
       none},
      {"trailing letters", {{200, {"HTTP/1.1 200 OK", "Content-Length: 5x"}}}, not_a_number},
      {"a sign", {{200, {"HTTP/1.1 200 OK", "Content-Length: +5"}}}, not_a_number},
      {"an empty element", {{200, {"HTTP/1.1 200 OK", "Content-Length: 5,"}}}, not_a_number},
      // A Transfer-Encoding frames the body in its place, and these statuses have none.
      {"beside a Transfer-Encoding",
       {{200, {"HTTP/1.1 200 OK", "Content-Length: 1, 2", "Transfer-Encoding: chunked"}}},
       none},
      {"a 204", {{204, {"HTTP/1.1 204 No Content", "Content-Length: 1, 2"}}}, none},
      {"a 304", {{304, {"HTTP/1.1 304 Not Modified", "Content-Length: 5x"}}}, none},
      // Each block is read on its own: an interim reply's, or a redirect's, is not the final
      // reply's.
      {"after an interim reply", {interim, {200, {"HTTP/1.1 200 OK", "Content-Length: 6"}}}, none},
      {"after a redirect",
       {{307, {"HTTP/1.1 307 X", "Content-Length: 5"}},
        {200, {"HTTP/1.1 200 OK", "Content-Length: 6"}}},
       none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tracked(c.blocks, "").final_length_fault(), c.fault) << c.what;
  }
}

TEST(ReplyTracker, TellsWhetherTheFinalReplyNamesALocation) {
  const struct {
    std::vector<header_block> blocks;
    // The last block decides, even when an earlier redirect named a location, and a value of only
    // spaces and tabs names none.
    bool names_location;
  } cases[] = {
      {{{307, {"HTTP/1.1 307 X", "location: /next"}}}, true},
      {{{307, {"HTTP/1.1 307 X", "Location: \t "}}}, false},
      {{{307, {"HTTP/1.1 307 X", "Content-Location: /next"}}}, false},
      {{{307, {"HTTP/1.1 307 X", "Location: /next"}}, {307, {"HTTP/1.1 307 X"}}}, false},
  };
  for (const auto& c : cases) {
    // Each row needs at least one block with at least one line for this label.
    EXPECT_EQ(tracked(c.blocks, "").final_names_location(), c.names_location)
        << c.blocks.back().lines.back();
  }
}

TEST(ReplyTracker, KnowsWhatTheRequestUnderWayHasGotTo) {
  reply_tracker replies;
  EXPECT_FALSE(replies.awaiting_status_line());
  EXPECT_FALSE(replies.request_began(0));
  // A proxy's tunnel, its request in pieces, the blank line split too.
  for (const char* piece :
       {"CONNECT img.example:443 HTTP/1.1\r\n", "Host: img.example\r\n\r", "\n"}) {
    replies.headers_sent(piece, 0);
    EXPECT_TRUE(replies.awaiting_status_line());
    // A CONNECT is the proxy's request, so it does not count as the upload's own, even when its
    // headers are complete.
    EXPECT_FALSE(replies.request_began(0)) << piece;
  }
  replies.headers_sent("POST /up HTTP/1.1\r\n", 0);
  // The first piece is enough, before the header block is complete.
  EXPECT_TRUE(replies.request_began(0));
  replies.headers_sent("Host: img.example\r\n\r\n", 0);  // the rest of it
  EXPECT_FALSE(replies.header_line("HTTP/1.1 100 Continue\r\n"));
  EXPECT_FALSE(replies.awaiting_status_line());
  EXPECT_TRUE(replies.reading_headers());
  // Fatal, because the steps below make sense only once this block has ended.
  ASSERT_TRUE(replies.header_line("\n"));  // a bare line feed ends a block too
  EXPECT_FALSE(replies.reading_headers());
  // False for an interim status, true for the final 307 below.
  EXPECT_FALSE(replies.headers_ended(100));
  EXPECT_TRUE(replies.awaiting_status_line());  // the final reply's, after the interim one
  EXPECT_FALSE(replies.header_line("HTTP/1.1 307 Temporary Redirect\r\n"));
  EXPECT_TRUE(replies.header_line("\r\n"));
  EXPECT_TRUE(replies.headers_ended(307));
  EXPECT_EQ(replies.final_status(), 307);
  // The 100 is not counted.
  EXPECT_EQ(replies.final_replies(), 1);
  EXPECT_FALSE(replies.awaiting_status_line());
  // The redirect followed: its request has not begun until its headers go out.
  EXPECT_FALSE(replies.request_began(1));
  replies.headers_sent("POST /elsewhere HTTP/1.1\r\n", 1);
  EXPECT_TRUE(replies.request_began(1));
}

}  // namespace
}  // namespace piclink
