#include "proxy/proxy_sign_in.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace piclink {
namespace {

// The challenges that one 407 header block offers, each line ended as libcurl hands it.
proxy_challenges offering(const std::vector<std::string>& headers) {
  proxy_challenges challenges;
  challenges.header_lines("HTTP/1.1 407 Proxy Authentication Required\r\n");
  for (const std::string& header : headers) challenges.header_lines(header + "\r\n");
  challenges.header_lines("\r\n");
  return challenges;
}

TEST(ProxySignIn, TakesTheCredentialsOfTheSettingThatLibcurlUses) {
  const struct {
    const char* what;
    bool secure;
    std::vector<proxy_setting> proxies;
    bool sspi;
    std::string variable, credentials;
    bool windows_user;
  } cases[] = {
      {"https_proxy before all_proxy",
       true,
       {{"all_proxy", "http://x:y@all:1"}, {"https_proxy", "http://alice:S%40fe@proxy:3128"}},
       false,
       "https_proxy",
       "alice:S%40fe",
       false},
      {"HTTPS_PROXY, no scheme",
       true,
       {{"HTTPS_PROXY", "bob:pw@proxy:3128"}},
       false,
       "HTTPS_PROXY",
       "bob:pw",
       false},
      {"an empty https_proxy counts as unset",
       true,
       {{"https_proxy", ""}, {"all_proxy", "http://carol:pw@all:1"}},
       false,
       "all_proxy",
       "carol:pw",
       false},
      {"a user name alone",
       true,
       {{"https_proxy", "http://dave@proxy:1"}},
       false,
       "https_proxy",
       "dave",
       false},
      {"HTTP_PROXY is not read for plain http",
       false,
       {{"HTTP_PROXY", "http://e:f@proxy:1"}},
       false,
       "",
       "",
       false},
      {"http_proxy without credentials",
       false,
       {{"http_proxy", "http://proxy:1"}},
       false,
       "http_proxy",
       "",
       false},
      {"as the Windows user",
       false,
       {{"http_proxy", "http://proxy:1"}},
       true,
       "http_proxy",
       "",
       true},
      {"as the Windows user, no variable", true, {}, true, "", "", true},
      {"as the Windows user, https proxy",
       true,
       {{"https_proxy", "HTTPS://proxy:1"}},
       true,
       "https_proxy",
       "",
       true},
      {"credentials outrank the Windows user",
       true,
       {{"https_proxy", "http://g:h@proxy:1"}},
       true,
       "https_proxy",
       "g:h",
       false},
      {"not to a SOCKS proxy",
       true,
       {{"all_proxy", "socks5h://proxy:1080"}},
       true,
       "all_proxy",
       "",
       false},
  };
  for (const auto& c : cases) {
    const proxy_sign_in sign_in = choose_proxy_sign_in(c.secure, c.proxies, c.sspi);
    EXPECT_EQ(sign_in.variable, c.variable) << c.what;
    EXPECT_EQ(sign_in.credentials, c.credentials) << c.what;
    EXPECT_EQ(sign_in.windows_user, c.windows_user) << c.what;
    EXPECT_EQ(sign_in.negotiate, c.sspi) << c.what;
    EXPECT_EQ(sign_in.signs_in(), !c.credentials.empty() || c.windows_user) << c.what;
  }
}

TEST(ProxySignIn, ReadsTheSchemesOfTheLatest407) {
  const std::string long_name(40, 'A');
  const struct {
    const char* what;
    std::string block;
    std::vector<std::string> offered;
    bool more;
  } cases[] = {
      {"one header each",
       "HTTP/1.1 407 X\r\nProxy-Authenticate: NTLM\r\nproxy-authenticate: Basic "
       "realm=\"Squid\"\r\n\r\n",
       {"NTLM", "Basic"},
       false},
      {"a list in one header, a comma quoted",
       "HTTP/1.1 407 X\r\nProxy-Authenticate: Negotiate, NTLM, Basic realm=\"a, b\"\r\n\r\n",
       {"Negotiate", "NTLM", "Basic"},
       false},
      {"parameters are no schemes",
       "HTTP/1.1 407 X\r\nProxy-Authenticate: Digest realm=\"x\", nonce = \"y\\\",z\", "
       "qop=\"auth\", Basic realm=\"z\"\r\n\r\n",
       {"Digest", "Basic"},
       false},
      {"spelt as usual, each once",
       "HTTP/1.1 407 X\r\nProxy-Authenticate: ntlm\r\nProxy-Authenticate: NTLM "
       "TlRMTVNTUAACAAAA==\r\nProxy-Authenticate: x-Mine, X-MINE\r\n\r\n",
       {"NTLM", "x-Mine"},
       false},
      {"a folded header goes on",
       "HTTP/1.1 407 X\r\nProxy-Authenticate: NTLM,\r\n\tDigest realm=\"r\"\r\nVia: 1.1 a, "
       "b\r\n\r\n",
       {"NTLM", "Digest"},
       false},
      {"what is not a token is no scheme",
       "HTTP/1.1 407 X\r\nProxy-Authenticate: Bas\x01ic, \x1b[31m, \"Quoted\", X-Weird\r\n\r\n",
       {"X-Weird"},
       false},
      {"a long name is cut",
       "HTTP/1.1 407 X\r\nProxy-Authenticate: " + long_name + "\r\n\r\n",
       {std::string(24, 'A') + "..."},
       false},
      {"at most six, and then the well-known ones",
       "HTTP/1.1 407 X\r\nProxy-Authenticate: S1, S2, S3\r\nProxy-Authenticate: S4, S5, S6, "
       "S1, S7\r\nProxy-Authenticate: S8, basic\r\n\r\n",
       {"S1", "S2", "S3", "S4", "S5", "S6", "Basic"},
       true},
      {"the latest 407 counts",
       "HTTP/1.1 407 X\r\nProxy-Authenticate: NTLM\r\n\r\nHTTP/1.1 407 X\r\n"
       "Proxy-Authenticate: Basic\r\n\r\nHTTP/1.1 200 OK\r\nProxy-Authenticate: Digest\r\n\r\n",
       {"Basic"},
       false},
      {"nothing but a 407's Proxy-Authenticate",
       "HTTP/1.1 401 X\r\nProxy-Authenticate: NTLM\r\n\r\nHTTP/1.1 407 X\r\n"
       "WWW-Authenticate: Basic\r\nProxy-Authenticate-Info: Digest\r\n\r\n",
       {},
       false},
  };
  for (const auto& c : cases) {
    proxy_challenges whole, by_line;
    whole.header_lines(c.block);
    for (std::size_t at = 0; at < c.block.size();) {
      const std::size_t end = c.block.find('\n', at) + 1;
      by_line.header_lines(std::string_view(c.block).substr(at, end - at));
      at = end;
    }
    EXPECT_EQ(whole.offered(), c.offered) << c.what;
    EXPECT_EQ(whole.more(), c.more) << c.what;
    EXPECT_EQ(by_line.offered(), c.offered) << c.what;
  }
}

TEST(ProxySignIn, KeepsWhatTheFirst407OfferedOnceItsBlockHasEnded) {
  proxy_challenges challenges;
  challenges.header_lines("HTTP/1.1 407 X\r\nProxy-Authenticate: NTLM\r\n");
  challenges.header_lines("Proxy-Authenticate: Basic realm=\"r\"\r\n");
  EXPECT_FALSE(challenges.refused());  // the block goes on
  challenges.header_lines("\r\n");
  // An NTLM sign-in's own 407 names NTLM alone; the service's reply names nothing.
  challenges.header_lines(
      "HTTP/1.1 407 X\r\nProxy-Authenticate: NTLM TlRMTVNTUAACAAAA\r\n\r\n"
      "HTTP/1.1 200 OK\r\n\r\n");
  EXPECT_TRUE(challenges.refused());
  EXPECT_EQ(challenges.first_offered(), (std::vector<std::string>{"NTLM", "Basic"}));
  EXPECT_EQ(challenges.offered(), std::vector<std::string>{"NTLM"});

  proxy_challenges none;
  none.header_lines("HTTP/1.1 200 OK\r\nProxy-Authenticate: Basic\r\n\r\n");
  EXPECT_FALSE(none.refused());
  EXPECT_TRUE(none.first_offered().empty());
}

TEST(ProxySignIn, LearnsOnlyASchemeThatSignsInWithoutTheProxysNonce) {
  proxy_sign_in password, sspi_password, windows_user, nobody;
  password.credentials = sspi_password.credentials = "alice:pw";
  sspi_password.negotiate = windows_user.negotiate = windows_user.windows_user = true;
  const struct {
    const char* what;
    proxy_sign_in sign_in;
    std::vector<std::string> offered;
    bool more;
    proxy_scheme learned;
  } cases[] = {
      {"Basic alone", password, {"Basic"}, false, proxy_scheme::basic},
      {"Basic beside an unknown scheme", password, {"X-Token", "Basic"}, false, proxy_scheme::none},
      {"Basic beside more than were kept", password, {"Basic"}, true, proxy_scheme::none},
      {"Basic beside Bearer", password, {"Basic", "Bearer"}, false, proxy_scheme::none},
      {"NTLM before Basic", password, {"Basic", "NTLM"}, false, proxy_scheme::ntlm},
      {"Digest waits for its nonce",
       password,
       {"Digest", "NTLM", "Basic"},
       false,
       proxy_scheme::none},
      {"Negotiate needs SSPI", password, {"Negotiate", "NTLM"}, false, proxy_scheme::ntlm},
      {"Negotiate through SSPI",
       sspi_password,
       {"Negotiate", "Digest"},
       false,
       proxy_scheme::negotiate},
      {"the Windows user: NTLM", windows_user, {"NTLM", "Basic"}, false, proxy_scheme::ntlm},
      {"the Windows user never Basic", windows_user, {"Basic"}, false, proxy_scheme::none},
      {"no credentials", nobody, {"Basic"}, false, proxy_scheme::none},
      {"nothing offered", password, {}, false, proxy_scheme::none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(learned_scheme(c.sign_in, c.offered, c.more), c.learned) << c.what;
  }
}

TEST(ProxySignIn, KeepsALearnedSchemeForItsProxyAlone) {
  learned_proxy_schemes schemes;
  EXPECT_EQ(schemes.starting("https_proxy"), proxy_scheme::none);
  schemes.learn("https_proxy", proxy_scheme::basic);
  schemes.learn("http://system:8080", proxy_scheme::ntlm);
  EXPECT_EQ(schemes.starting("https_proxy"), proxy_scheme::basic);
  EXPECT_EQ(schemes.starting("http_proxy"), proxy_scheme::none);
  EXPECT_EQ(schemes.starting("http://system:8080"), proxy_scheme::ntlm);
  schemes.learn("https_proxy", proxy_scheme::none);
  EXPECT_EQ(schemes.starting("https_proxy"), proxy_scheme::none);
}

TEST(ProxySignIn, SaysWhyATunnelWasRefusedAndWhatToDo) {
  const proxy_sign_in with_password{"https_proxy", "alice:Open%2DSesame", false, false};
  const proxy_sign_in without{"HTTPS_PROXY", "", false, false};
  const proxy_sign_in windows_user{"", "", true, true};
  const proxy_sign_in windows_password{"all_proxy", "bob:pw", true, false};
  const std::string check = "; check the user name and password in ";
  const std::string put = "; put your user name and password in ";
  const std::string negotiate_only =
      "the proxy offers only Negotiate sign-in, which piclink does only on Windows; go through "
      "a local proxy that signs in for you, or have NTLM enabled on the proxy and put your "
      "user name and password in ";
  const struct {
    const char* what;
    proxy_sign_in sign_in;
    std::vector<std::string> headers;
    std::string line;
  } cases[] = {
      {"a password refused",
       with_password,
       {"Proxy-Authenticate: NTLM, Basic realm=\"r\""},
       "the proxy refused the sign-in (it offers NTLM, Basic)" + check + "https_proxy"},
      {"no credentials",
       without,
       {"Proxy-Authenticate: Digest realm=\"r\""},
       "the proxy asks for a sign-in (it offers Digest)" + put +
           "HTTPS_PROXY (http://user:password@host:port)"},
      {"Negotiate alone, with a password",
       with_password,
       {"Proxy-Authenticate: Negotiate"},
       negotiate_only + "https_proxy"},
      {"Negotiate and a garbage scheme, no credentials",
       without,
       {"Proxy-Authenticate: Negotiate", "Proxy-Authenticate: X-Odd"},
       negotiate_only + "HTTPS_PROXY"},
      {"Negotiate and NTLM, with a password",
       with_password,
       {"Proxy-Authenticate: Negotiate", "Proxy-Authenticate: NTLM"},
       "the proxy refused the sign-in (it offers Negotiate, NTLM)" + check + "https_proxy"},
      {"the Windows user refused",
       windows_user,
       {"Proxy-Authenticate: Negotiate"},
       "the proxy refused the sign-in as the Windows user (it offers Negotiate); to sign in as "
       "another user, put the user name and password in https_proxy"},
      {"Basic alone, which the Windows user cannot do",
       windows_user,
       {"Proxy-Authenticate: Basic"},
       "the proxy asks for a sign-in (it offers Basic)" + put +
           "https_proxy (http://user:password@host:port)"},
      {"a Windows password refused",
       windows_password,
       {"Proxy-Authenticate: Negotiate"},
       "the proxy refused the sign-in (it offers Negotiate)" + check + "all_proxy"},
      {"no scheme at all",
       with_password,
       {},
       "the proxy asks for a sign-in but offers no scheme for it"},
      {"only schemes piclink does not know",
       with_password,
       {"Proxy-Authenticate: Bearer, X-Token"},
       "the proxy asks for a sign-in that piclink cannot do (it offers Bearer, X-Token)"},
      {"schemes that show the credentials are left out",
       with_password,
       {"Proxy-Authenticate: Open-Sesame, Alice, Sesame, Basic, O"},
       "the proxy refused the sign-in (it offers Basic, O)" + check + "https_proxy"},
      {"more than are kept",
       with_password,
       {"Proxy-Authenticate: A1, A2, A3, A4, A5, A6, A7, NTLM"},
       "the proxy refused the sign-in (it offers A1, A2, A3, A4, A5, A6, NTLM and others)" + check +
           "https_proxy"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe_proxy_refusal(c.sign_in, offering(c.headers)), c.line) << c.what;
  }
}

}  // namespace
}  // namespace piclink
