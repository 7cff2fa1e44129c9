#include "proxy/proxy_variables.hpp"

#include <cstdlib>

namespace piclink {

std::vector<proxy_setting> read_proxy_variables() {
  std::vector<proxy_setting> settings;
  for (const std::string_view name : proxy_variable_names) {
    if (const char* value = std::getenv(std::string(name).c_str())) {
      settings.push_back({std::string(name), value});
    }
  }
  return settings;
}

}  // namespace piclink
