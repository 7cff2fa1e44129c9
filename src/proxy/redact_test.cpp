#include "proxy/redact.hpp"

#include <gtest/gtest.h>

namespace piclink {
namespace {

TEST(ProxyCredentials, RunFromTheSchemeToTheLastAt) {
  const struct {
    std::string_view setting, credentials;
  } cases[] = {
      {"http://alice:Summer#2024@proxy.corp:3128", "alice:Summer#2024"},
      {"http://dan:P@ss#2024@proxy.corp:3128/", "dan:P@ss#2024"},
      {"alice:s3cret@proxy.corp:3128", "alice:s3cret"},
      {"https://alice@[::1]:3128", "alice"},
      {"http://proxy.corp:3128", ""},
      {"proxy.corp", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(proxy_credentials(c.setting), c.credentials) << c.setting;
}

TEST(WithoutAddressCredentials, HidesTheUserNameAndPasswordWhole) {
  const struct {
    std::string_view address, shown;
  } cases[] = {
      {"htps://usr:S3cr3t@127.0.0.1:1/up", "htps://***@127.0.0.1:1/up"},
      {"usr:S3cr3t@127.0.0.1:1/up", "***@127.0.0.1:1/up"},
      // An "@" or "/" written as is in the password: the last "@" ends it.
      {"ftp://dan:P@ss/1@host/up", "ftp://***@host/up"},
      {"htps://127.0.0.1:9/up", "htps://127.0.0.1:9/up"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(without_address_credentials(c.address), c.shown) << c.address;
  }
}

TEST(WithoutProxyCredentials, ShowsNoPieceOfAnyPassword) {
  const std::string encode_hint =
      ": write any \"@\", \"/\", \"?\" or \"#\" in its user name or password as %40, %2F, %3F "
      "or %23";
  const struct {
    std::string setting, message, expected;
  } cases[] = {
      // Passwords libcurl misreads: it quotes the whole setting, or takes a piece for the host.
      {"http://alice:Summer#2024@proxy.corp:3128",
       "Unsupported proxy syntax in 'http://alice:Summer#2024@proxy.corp:3128'",
       "the proxy setting in https_proxy cannot be read" + encode_hint},
      {"http://dan:P@ss#2024@proxy.corp:3128", "Couldn't resolve proxy 'ss'",
       "the proxy setting in https_proxy cannot be read" + encode_hint},
      {"http://erin:a/b@proxy.corp:3128", "Failed to connect to erin port 80 after 1 ms",
       "the proxy setting in https_proxy cannot be read" + encode_hint},
      {"http://fay:why?not@proxy.corp:3128", "Couldn't resolve proxy 'fay'",
       "the proxy setting in https_proxy cannot be read" + encode_hint},
      {"http://gus:pw@10.1.2.3#x@proxy.corp:3128",
       "Failed to connect to 10.1.2.3 port 80 after 3 ms: Couldn't connect to server",
       "the proxy setting in https_proxy cannot be read" + encode_hint},
      // Passwords libcurl reads as meant: quoted whole, or not at all.
      {"http://ann:pa:ss%41@[bad", "Unsupported proxy syntax in 'http://ann:pa:ss%41@[bad'",
       "the proxy setting in https_proxy cannot be read: it must be "
       "[scheme://][user:password@]host[:port]"},
      {"ann:100%@proxy.corp:3128", "Couldn't resolve proxy 'proxy.corp'",
       "Couldn't resolve proxy 'proxy.corp'"},
      {"socks5h://bob@[::1]:1080", "Failed to connect to ::1 port 1080: quoting bob",
       "Failed to connect to ::1 port 1080: quoting ***"},
      // A misread setting whose pieces do not show, and a setting without credentials.
      {"http://dan:P@ss#2024@proxy.corp:3128", "SSL certificate problem: self-signed certificate",
       "SSL certificate problem: self-signed certificate"},
      {"proxy.corp:3128", "Couldn't resolve proxy 'proxy.corp'",
       "Couldn't resolve proxy 'proxy.corp'"},
  };
  for (const auto& c : cases) {
    const std::vector<proxy_setting> settings = {{"http_proxy", "http://plain.corp:8080"},
                                                 {"https_proxy", c.setting}};
    EXPECT_EQ(without_proxy_credentials(c.message, settings), c.expected) << c.setting;
  }
}

}  // namespace
}  // namespace piclink
