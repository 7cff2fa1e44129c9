#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http/proxy_variables.hpp"

namespace piclink {

// The user name and password of a proxy setting: everything between "://" (or the start,
// where there is no scheme) and the last "@"; empty when there is no "@".
std::string_view proxy_credentials(std::string_view setting);

// A message from libcurl with no piece of any proxy setting's user name or password in it.
// Where the message quotes a setting with credentials whole, or a piece of credentials that
// libcurl took for something else (their "@", "/", "?" or "#" written as is, which ends the
// user name and password early), that setting cannot be read at all: the message becomes
// one that names its variable and says how to write it, repeating nothing of its value.
// Otherwise every appearance of credentials shows as "***".
std::string without_proxy_credentials(std::string message,
                                      const std::vector<proxy_setting>& settings);

}  // namespace piclink
