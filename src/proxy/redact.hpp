#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "proxy/proxy_variables.hpp"

namespace piclink {

// The user name and password of a proxy setting: everything between "://" (or the start,
// where there is no scheme) and the last "@"; empty when there is no "@".
std::string_view proxy_credentials(std::string_view setting);

// An address as the user wrote it, with its user name and password, found as in a proxy
// setting (proxy_credentials), shown as "***": for quoting an address that cannot be
// parsed, in which no part can be told for sure from another.
std::string without_address_credentials(std::string_view address);

// A message from libcurl with no piece of any proxy setting's user name or password in it.
// Where the message quotes a setting with credentials whole, or a piece of credentials that
// libcurl took for something else (their "@", "/", "?" or "#" written as is, which ends the
// user name and password early), that setting cannot be read at all: the message becomes
// one that names its variable and says how to write it, repeating nothing of its value.
// Otherwise every appearance of credentials shows as "***".
std::string without_proxy_credentials(std::string message,
                                      const std::vector<proxy_setting>& settings);

}  // namespace piclink
