#include "proxy/proxy_variables.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <utility>

#ifdef _WIN32
#include "base/windows.hpp"
#endif

namespace piclink {
namespace {

// Sets (or, with nullopt, removes) a variable of the process's environment by name; on
// Windows any variable whose name differs only in case goes too.
void set_variable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  SetEnvironmentVariableW(to_wide(name).c_str(), value ? to_wide(*value).c_str() : nullptr);
#else
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}

// Takes every proxy variable out of the environment for the scope, and puts them back.
class without_proxy_variables {
 public:
  without_proxy_variables() : saved_(read_proxy_variables()) {
    for (const std::string_view name : proxy_variable_names) set_variable(std::string(name), {});
  }
  ~without_proxy_variables() {
    for (const std::string_view name : proxy_variable_names) set_variable(std::string(name), {});
    for (const proxy_setting& setting : saved_) set_variable(setting.name, setting.value);
  }
  without_proxy_variables(const without_proxy_variables&) = delete;
  without_proxy_variables& operator=(const without_proxy_variables&) = delete;

 private:
  std::vector<proxy_setting> saved_;
};

// The settings as name and value, to compare.
std::vector<std::pair<std::string, std::string>> pairs(const std::vector<proxy_setting>& settings) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const proxy_setting& setting : settings) out.emplace_back(setting.name, setting.value);
  return out;
}

TEST(ReadProxyVariables, FindsEachVariableByItsExactName) {
  const without_proxy_variables clean;
  // On Windows, asking for http_proxy or https_proxy would find these.
  set_variable("HTTP_PROXY", "http://from-a-cgi-header:1");
  set_variable("Https_Proxy", "http://mixed:2");
  set_variable("no_proxy", "");
  set_variable("ALL_PROXY", "socks5h://all:3");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"HTTP_PROXY", "http://from-a-cgi-header:1"},
      {"ALL_PROXY", "socks5h://all:3"},
      {"no_proxy", ""}};
  EXPECT_EQ(pairs(read_proxy_variables()), expected);
}

}  // namespace
}  // namespace piclink
