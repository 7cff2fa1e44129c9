#include "proxy/system_proxy_rules.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace piclink {
namespace {

TEST(ProxyVariableSet, CountsTheVariablesLibcurlTakesAProxyFrom) {
  const struct {
    std::vector<proxy_setting> variables;
    bool set;
  } cases[] = {
      {{{"https_proxy", "http://proxy.corp:3128"}}, true},
      {{{"HTTPS_PROXY", "proxy.corp:3128"}}, true},
      {{{"http_proxy", "proxy.corp:3128"}}, true},
      {{{"all_proxy", "socks5://proxy.corp"}}, true},
      {{{"ALL_PROXY", "socks5://proxy.corp"}}, true},
      {{{"no_proxy", "*"}, {"NO_PROXY", "*"}}, false},
      {{{"HTTP_PROXY", "http://proxy.corp:3128"}}, false},
      {{{"https_proxy", ""}, {"no_proxy", "*.corp"}}, false},
      {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(proxy_variable_set(c.variables), c.set);
}

TEST(ScriptQuestion, HoldsTheSchemeHostAndAnUnusualPortAlone) {
  EXPECT_EQ(script_question({"https", "Images.Example", 443}), "https://images.example/");
  EXPECT_EQ(script_question({"http", "images.example", 80}), "http://images.example/");
  EXPECT_EQ(script_question({"http", "images.example", 443}), "http://images.example:443/");
  EXPECT_EQ(script_question({"https", "[::1]", 8443}), "https://[::1]:8443/");
}

TEST(ManualProxy, PicksTheSchemesOwnEntryThenTheCommonOneThenSocks) {
  const struct {
    std::string_view list, scheme, proxy;
  } cases[] = {
      {"proxy.corp:8080", "https", "http://proxy.corp:8080"},
      {"proxy.corp", "http", "http://proxy.corp:80"},
      {"http=a.corp:3128;https=b.corp:3129", "https", "http://b.corp:3129"},
      {"http=a.corp:3128;https=b.corp:3129", "http", "http://a.corp:3128"},
      {"HTTPS=B.Corp:3129", "https", "http://b.corp:3129"},
      {"http=a.corp:3128 https=b.corp:3129", "https", "http://b.corp:3129"},
      {"http=a.corp:3128;ftp=f.corp:21", "https", ""},
      {"http=a.corp:3128;socks=s.corp", "https", "socks4://s.corp:1080"},
      {"socks=s.corp:1081;every.corp:8080", "https", "http://every.corp:8080"},
      {"https=https://tls.corp", "https", "https://tls.corp:443"},
      {"socks5://s.corp:1080", "http", "socks5://s.corp:1080"},
      {"http://alice:secret@proxy.corp:3128/", "http", "http://proxy.corp:3128"},
      {"[::1]:3128", "http", "http://[::1]:3128"},
      // Entries that cannot be used count as absent.
      {"https=b.corp:99999;every.corp:1", "https", "http://every.corp:1"},
      {"https=ftp://f.corp:21", "https", ""},
      {"https=b%corp:1", "https", ""},
      {"", "http", ""},
      {";;", "http", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(manual_proxy(c.list, c.scheme), c.proxy) << c.list << " for " << c.scheme;
  }
}

TEST(Bypassed, MatchesHostPatternsLocalNamesSchemesAndPorts) {
  const proxy_target intranet{"https", "wiki", 443};
  const proxy_target images{"https", "images.corp.example", 443};
  const proxy_target plain{"http", "images.corp.example", 8080};
  const proxy_target address{"http", "10.1.2.3", 80};
  const proxy_target ipv6{"http", "[fe80::1]", 80};
  const struct {
    std::string_view exceptions;
    const proxy_target& target;
    bool bypassed;
  } cases[] = {
      {"<local>", intranet, true},
      {"<LOCAL>", intranet, true},
      {"<local>", images, false},
      {"<local>", ipv6, false},
      {"*.corp.example", images, true},
      {"*.CORP.example", images, true},
      {".corp.example", images, true},
      {"corp.example", images, false},
      {"images.corp.example", images, true},
      {"*.other.example;<local>;*.corp.example", images, true},
      {"*.other.example, *.corp.example", images, true},
      {"*.other.example *.corp.example", images, true},
      {"*corp*", images, true},
      {"10.*", address, true},
      {"10.1.2.3", address, true},
      {"11.*", address, false},
      {"[fe80::1]", ipv6, true},
      {"https://*.corp.example", images, true},
      {"https://*.corp.example", plain, false},
      {"*.corp.example:8080", plain, true},
      {"*.corp.example:8080", images, false},
      {"*", images, true},
      {"<-loopback>", images, false},
      {"", images, false},
      {";;", images, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bypassed(c.exceptions, c.target), c.bypassed)
        << c.exceptions << " for " << c.target.host;
  }
}

TEST(FirstUsableProxy, TakesTheFirstEntryThatCanBeUsed) {
  const struct {
    std::string_view answer, scheme, proxy;
  } cases[] = {
      // A script's own form.
      {"PROXY a.corp:1; DIRECT", "https", "http://a.corp:1"},
      {"proxy a.corp:1", "https", "http://a.corp:1"},
      {"DIRECT; PROXY a.corp:1", "https", ""},
      {"  PROXY   a.corp:1 ;PROXY b.corp:2", "https", "http://a.corp:1"},
      {"HTTPS tls.corp:443", "https", "https://tls.corp:443"},
      {"HTTPS tls.corp", "https", "https://tls.corp:443"},
      {"SOCKS s.corp:1080", "https", "socks4://s.corp:1080"},
      {"SOCKS5 s.corp", "https", "socks5://s.corp:1080"},
      {"QUIC q.corp:443; PROXY a.corp:1", "https", "http://a.corp:1"},
      {"PROXY; PROXY b%d:1; PROXY a.corp:1", "https", "http://a.corp:1"},
      {"PROXY a.corp:0; DIRECT", "https", ""},
      // WinHTTP's list of the script's proxies.
      {"a.corp:1;b.corp:2", "https", "http://a.corp:1"},
      {"a.corp:1 b.corp:2", "https", "http://a.corp:1"},
      {"[::1]:3128", "http", "http://[::1]:3128"},
      {"http=a.corp:1;https=b.corp:2", "https", "http://b.corp:2"},
      {"a.corp:1 DIRECT", "https", "http://a.corp:1"},
      // Nothing usable.
      {"DIRECT", "https", ""},
      {"", "https", ""},
      {"QUIC q.corp:443", "https", ""},
      {"PROXY", "https", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_usable_proxy(c.answer, c.scheme), c.proxy) << c.answer;
  }
}

// A script runner that answers from a table and records what it was asked for.
struct fake_scripts {
  std::optional<std::string> detected, configured;
  std::vector<script_source> asked;

  script_runner runner() {
    return [this](script_source source) {
      asked.push_back(source);
      return source == script_source::detected ? detected : configured;
    };
  }
};

TEST(ChooseProxy, FollowsDetectionThenTheScriptThenTheManualProxy) {
  const proxy_target images{"https", "images.corp.example", 443};
  const windows_proxy_settings everything{.auto_detect = true,
                                          .script_address = "http://pac.corp/proxy.pac",
                                          .proxy = "manual.corp:8080",
                                          .bypass = "<local>"};
  const std::string detected =
      "the proxy chosen by the script that Windows' automatic proxy "
      "detection found";
  const std::string configured =
      "the proxy chosen by the script http://pac.corp/proxy.pac in Windows' proxy settings";
  const std::string manual = "the proxy set in Windows' proxy settings";
  const struct {
    std::optional<std::string> detected, configured;
    proxy_choice choice;
    std::vector<script_source> asked;
  } cases[] = {
      {"PROXY found.corp:1",
       "PROXY set.corp:2",
       {"http://found.corp:1", detected},
       {script_source::detected}},
      {std::nullopt,
       "PROXY set.corp:2",
       {"http://set.corp:2", configured},
       {script_source::detected, script_source::configured}},
      {std::nullopt,
       "DIRECT",
       {"", configured},
       {script_source::detected, script_source::configured}},
      {std::nullopt,
       std::nullopt,
       {"http://manual.corp:8080", manual},
       {script_source::detected, script_source::configured}},
  };
  for (const auto& c : cases) {
    fake_scripts scripts{c.detected, c.configured, {}};
    const proxy_choice choice = choose_proxy(everything, images, scripts.runner());
    EXPECT_EQ(choice.proxy, c.choice.proxy);
    EXPECT_EQ(choice.origin, c.choice.origin);
    EXPECT_EQ(scripts.asked, c.asked);
  }
}

TEST(ChooseProxy, LeavesThisMachineAndExceptionsDirectAndRunsOnlyWhatIsSet) {
  const windows_proxy_settings manual{false, "", "manual.corp:8080", "<local>;*.lan"};
  const windows_proxy_settings script{false, "http://pac.corp/proxy.pac", "", ""};
  const windows_proxy_settings keep_loopback{false, "", "manual.corp:8080", "<-loopback>"};
  const struct {
    const windows_proxy_settings& settings;
    std::string_view host, proxy;
    std::vector<script_source> asked;
  } cases[] = {
      {manual, "images.example", "http://manual.corp:8080", {}},
      {manual, "wiki", "", {}},
      {manual, "nas.lan", "", {}},
      {manual, "localhost", "", {}},
      {manual, "LocalHost", "", {}},
      {manual, "uploads.localhost", "http://manual.corp:8080", {}},
      {manual, "127.0.0.1", "", {}},
      {manual, "127.1.2.3", "", {}},
      {manual, "[::1]", "", {}},
      {manual, "127.example", "http://manual.corp:8080", {}},
      {keep_loopback, "127.0.0.1", "http://manual.corp:8080", {}},
      {keep_loopback, "localhost", "http://manual.corp:8080", {}},
      {script, "images.example", "http://set.corp:2", {script_source::configured}},
      {script, "localhost", "", {}},
      {windows_proxy_settings{}, "images.example", "", {}},
  };
  for (const auto& c : cases) {
    fake_scripts scripts{"PROXY found.corp:1", "PROXY set.corp:2", {}};
    const proxy_target target{"http", std::string(c.host), 80};
    EXPECT_EQ(choose_proxy(c.settings, target, scripts.runner()).proxy, c.proxy) << c.host;
    EXPECT_EQ(scripts.asked, c.asked) << c.host;
  }
}

TEST(ChooseProxy, ShowsAScriptAddressWithoutItsPassword) {
  const windows_proxy_settings script{false, "http://ann:secret@pac.corp/p@x.pac", "", ""};
  fake_scripts scripts{std::nullopt, "PROXY set.corp:2", {}};
  EXPECT_EQ(choose_proxy(script, {"http", "images.example", 80}, scripts.runner()).origin,
            "the proxy chosen by the script http://pac.corp/p@x.pac in Windows' proxy settings");
}

TEST(WithProxyOrigin, NamesTheSettingWhereTheLineNamesTheProxy) {
  const proxy_choice manual{"http://proxy.corp:3128", "the proxy set in Windows' proxy settings"};
  const std::string origin = " (the proxy set in Windows' proxy settings)";
  const struct {
    std::string line, expected;
  } cases[] = {
      {"Could not resolve proxy: proxy.corp", "Could not resolve proxy: proxy.corp" + origin},
      {"Failed to connect to proxy.corp port 3128 after 2 ms: Couldn't connect to server",
       "Failed to connect to proxy.corp port 3128 after 2 ms: Couldn't connect to server" + origin},
      {"CONNECT tunnel failed, response 407", "CONNECT tunnel failed, response 407" + origin},
      {"the proxy's certificate was refused: SSL certificate problem: self-signed certificate",
       "the proxy's certificate was refused: SSL certificate problem: self-signed certificate" +
           origin},
      {"SSL certificate problem: self-signed certificate",
       "SSL certificate problem: self-signed certificate"},
      {"no data moved for 120 s, so the upload was given up",
       "no data moved for 120 s, so the upload was given up"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_proxy_origin(c.line, manual), c.expected);
  EXPECT_EQ(with_proxy_origin("Could not resolve proxy: x", {"", "unused"}),
            "Could not resolve proxy: x");
}

}  // namespace
}  // namespace piclink
