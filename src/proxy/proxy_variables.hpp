#pragma once
// The proxy variables of the environment, read by piclink alone and handed to libcurl, and
// which of them applies.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace piclink {

// A proxy variable of the environment as it is set: its name and its value.
struct proxy_setting {
  std::string name;
  std::string value;
};

// The proxy variables piclink keeps as they are set, no_proxy's among them: those that name
// a proxy or its exceptions, and HTTP_PROXY, which names none but whose credentials stay out
// of every message all the same.
inline constexpr std::array<std::string_view, 8> proxy_variable_names = {
    "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
    "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// The variables that may name the proxy of an https upload, first found first used.
inline constexpr std::array<std::string_view, 4> https_proxy_names = {"https_proxy", "HTTPS_PROXY",
                                                                      "all_proxy", "ALL_PROXY"};

// Likewise for a plain http upload: never HTTP_PROXY, which a web server's CGI programs may
// find set by a request's "Proxy:" header.
inline constexpr std::array<std::string_view, 3> http_proxy_names = {"http_proxy", "all_proxy",
                                                                     "ALL_PROXY"};

// Whether setting is a no_proxy variable that lists something.
inline bool lists_exceptions(const proxy_setting& setting) {
  return (setting.name == "no_proxy" || setting.name == "NO_PROXY") && !setting.value.empty();
}

// The variables that may list the hosts reached without a proxy, first found first used.
inline constexpr std::array<std::string_view, 2> no_proxy_names = {"no_proxy", "NO_PROXY"};

// The variables of proxy_variable_names that the environment sets, in that order, each by
// its exact name: on Windows too, where the names of variables otherwise ignore case and
// asking for http_proxy would find HTTP_PROXY. A variable set empty is kept, empty.
std::vector<proxy_setting> read_proxy_variables();

}  // namespace piclink
