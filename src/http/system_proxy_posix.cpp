#include "http/system_proxy.hpp"

namespace piclink {

// Nothing to keep: only the proxy variables, which piclink hands libcurl, set a proxy here.
struct system_proxy::state {};

system_proxy::system_proxy() = default;

system_proxy::~system_proxy() = default;

std::optional<proxy_choice> system_proxy::choose(const endpoint&,
                                                 const std::vector<proxy_setting>&) {
  return std::nullopt;
}

}  // namespace piclink
