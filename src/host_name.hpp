#pragma once

#include <string>

#include "failure.hpp"

namespace piclink {

// The ASCII form that DNS takes of a host name written in UTF-8 ("bücher.example" becomes
// "xn--bcher-kva.example", as IDNA 2008 with UTS #46 mapping has it); an ASCII name comes
// back as it is. Fails when the name cannot be an international host name
// (invalid_host_name), or when this system lacks what converts one, saying what.
outcome<std::string> ascii_host_name(const std::string& utf8_name);

// The failure for an endpoint whose host name cannot be one.
inline std::string invalid_host_name(const std::string& utf8_name) {
  return "invalid host name in endpoint address: " + utf8_name;
}

}  // namespace piclink
