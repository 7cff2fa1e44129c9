#include "redact.hpp"

#include <gtest/gtest.h>

namespace piclink {
namespace {

TEST(WithoutProxyCredentials, HidesUserAndPasswordOfAnySetting) {
  const std::vector<std::string> settings = {"http://user:s3cret@[bad", "proxy.example:3128",
                                             "socks5h://a%40b:p@ss@10.0.0.1:1080/x", ""};
  const struct {
    std::string message, expected;
  } cases[] = {
      {"Unsupported proxy syntax in 'http://user:s3cret@[bad'",
       "Unsupported proxy syntax in 'http://***@[bad'"},
      {"bad socks5h://a%40b:p@ss@10.0.0.1:1080/x twice a%40b:p@ss",
       "bad socks5h://***@10.0.0.1:1080/x twice ***"},
      {"Could not resolve proxy: proxy.example", "Could not resolve proxy: proxy.example"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(without_proxy_credentials(c.message, settings), c.expected);
}

}  // namespace
}  // namespace piclink
