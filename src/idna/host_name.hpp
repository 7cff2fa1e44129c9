#pragma once

#include <string>

#include "base/failure.hpp"
#include "idna/idna_error.hpp"

namespace piclink {

// The ASCII form that DNS takes of a host name written in UTF-8 ("bücher.example" becomes
// "xn--bcher-kva.example", "faß.example" "xn--fa-hia.example", as IDNA 2008 with UTS #46
// non-transitional processing has it; see idna_to_ascii), the same on every platform; an
// ASCII name comes back as it is. Fails with invalid_host_name, saying why, when the name
// cannot be an international host name.
outcome<std::string> ascii_host_name(const std::string& utf8_name);

// The failure for an endpoint whose host name cannot be one.
inline std::string invalid_host_name(const std::string& utf8_name) {
  return "invalid host name in endpoint address: " + utf8_name;
}

// The failure for an endpoint whose host name cannot be one, for the reason given.
inline std::string invalid_host_name(const std::string& utf8_name, idna_error reason) {
  return invalid_host_name(utf8_name) + ": " + std::string(idna_error_text(reason));
}

}  // namespace piclink
