/*
 * Runs status_line_code over a table of whole, cut short and malformed replies, and compares the
 * code, or its absence, with the one expected.
 */
#include "http/status_line.hpp"

#include <gtest/gtest.h>

namespace piclink {
namespace {

TEST(StatusLineCode, ReadsOnlyAWellFormedHttp1StatusLine) {
  const struct {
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
  // A failed EXPECT lets the later rows run, and the bytes printed tell which row it was.
  for (const auto& c : cases) EXPECT_EQ(status_line_code(c.bytes), c.code) << c.bytes;
}

}  // namespace
}  // namespace piclink
