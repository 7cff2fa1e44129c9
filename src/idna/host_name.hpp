#pragma once

#include <string>
#include <string_view>

#include "base/failure.hpp"
#include "idna/idna_error.hpp"

namespace piclink {

// The ASCII form that DNS takes of a host name written in UTF-8 ("bücher.example" becomes
// "xn--bcher-kva.example", "faß.example" "xn--fa-hia.example", as IDNA 2008 with UTS #46
// non-transitional processing has it; see idna_to_ascii), the same on every platform; an
// ASCII name comes back as it is. Fails with invalid_host_name, saying why, when the name
// cannot be an international host name; where names the address it was written in.
outcome<std::string> ascii_host_name(const std::string& utf8_name,
                                     std::string_view where = "endpoint address");

// The failure for a host name, written in the address that where names ("endpoint
// address"), that cannot be one, for the reason given.
inline std::string invalid_host_name(std::string_view where, const std::string& utf8_name,
                                     idna_error reason) {
  return "invalid host name in " + std::string(where) + ": " + utf8_name + ": " +
         std::string(idna_error_text(reason));
}

}  // namespace piclink
