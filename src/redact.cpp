#include "redact.hpp"

namespace piclink {
namespace {

// The "user:password" part of a proxy setting, or empty when it has none.
std::string_view credentials_of(std::string_view setting) {
  const auto scheme_end = setting.find("://");
  const std::size_t start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const auto authority_end = setting.find_first_of("/?#", start);
  const std::string_view authority = setting.substr(start, authority_end - start);
  const auto at = authority.rfind('@');
  return at == std::string_view::npos ? std::string_view{} : authority.substr(0, at);
}

}  // namespace

std::string without_proxy_credentials(std::string message,
                                      const std::vector<std::string>& proxy_settings) {
  for (const std::string& setting : proxy_settings) {
    const std::string_view credentials = credentials_of(setting);
    if (credentials.empty()) continue;
    for (auto found = message.find(credentials); found != std::string::npos;
         found = message.find(credentials, found + 3)) {
      message.replace(found, credentials.size(), "***");
    }
  }
  return message;
}

}  // namespace piclink
