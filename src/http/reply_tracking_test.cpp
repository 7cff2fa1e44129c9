#include "http/reply_tracking.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace piclink {
namespace {

// A reply's header block as the client hands it over, before the blank line.
struct header_block {
  long status;
  std::vector<std::string> lines;
};

// Feeds the blocks, each ended by its blank line, then the raw body of the last.
reply_tracker tracked(const std::vector<header_block>& blocks, const std::string& raw_body) {
  reply_tracker replies;
  for (const auto& block : blocks) {
    replies.headers_sent("POST /up HTTP/1.1\r\n", 0);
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
  const header_block redirect{302, {"HTTP/1.1 302 Found", "transfer-encoding: GZIP, Chunked"}};
  const struct {
    const char* what;
    std::vector<header_block> blocks;
    std::string raw_body;
    long redirects;
    std::int64_t announced, received;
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

TEST(ReplyTracker, KnowsWhatTheRequestUnderWayHasGotTo) {
  reply_tracker replies;
  EXPECT_FALSE(replies.awaiting_status_line());
  EXPECT_FALSE(replies.request_began(0));
  // A proxy's tunnel, its request in pieces, the blank line split too.
  for (const char* piece :
       {"CONNECT img.example:443 HTTP/1.1\r\n", "Host: img.example\r\n\r", "\n"}) {
    replies.headers_sent(piece, 0);
    EXPECT_TRUE(replies.awaiting_status_line());
    EXPECT_FALSE(replies.request_began(0)) << piece;
  }
  replies.headers_sent("POST /up HTTP/1.1\r\n", 0);
  EXPECT_TRUE(replies.request_began(0));
  replies.headers_sent("Host: img.example\r\n\r\n", 0);  // the rest of it
  EXPECT_FALSE(replies.header_line("HTTP/1.1 100 Continue\r\n"));
  EXPECT_FALSE(replies.awaiting_status_line());
  EXPECT_TRUE(replies.reading_headers());
  ASSERT_TRUE(replies.header_line("\n"));  // a bare line feed ends a block too
  EXPECT_FALSE(replies.reading_headers());
  EXPECT_FALSE(replies.headers_ended(100));
  EXPECT_TRUE(replies.awaiting_status_line());  // the final reply's, after the interim one
  EXPECT_FALSE(replies.header_line("HTTP/1.1 307 Temporary Redirect\r\n"));
  EXPECT_TRUE(replies.header_line("\r\n"));
  EXPECT_TRUE(replies.headers_ended(307));
  EXPECT_EQ(replies.final_status(), 307);
  EXPECT_EQ(replies.final_replies(), 1);
  EXPECT_FALSE(replies.awaiting_status_line());
  // The redirect followed: its request has not begun until its headers go out.
  EXPECT_FALSE(replies.request_began(1));
  replies.headers_sent("POST /elsewhere HTTP/1.1\r\n", 1);
  EXPECT_TRUE(replies.request_began(1));
}

}  // namespace
}  // namespace piclink
