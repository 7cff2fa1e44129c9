#include "http/chunked_framing.hpp"

#include <gtest/gtest.h>

#include <string>

namespace piclink {
namespace {

TEST(ChunkedFraming, IsWholeOnlyOnceTheLastChunkAndItsBlankLineHaveCome) {
  const struct {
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
    for (const char byte : c.body) bytewise.take(std::string_view(&byte, 1));
    EXPECT_EQ(bytewise.whole(), c.whole) << c.body;
  }
}

}  // namespace
}  // namespace piclink
