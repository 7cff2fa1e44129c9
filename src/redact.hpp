#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace piclink {

// The message with the credentials of every proxy setting in it ("user:password" of
// "http://user:password@proxy:8080", however malformed the rest) replaced by "***", so a
// libcurl message that quotes a proxy setting never shows its password.
std::string without_proxy_credentials(std::string message,
                                      const std::vector<std::string>& proxy_settings);

}  // namespace piclink
