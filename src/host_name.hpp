#pragma once

#include <optional>
#include <string>

namespace piclink {

// The ASCII form that DNS takes of a host name written in UTF-8 ("bücher.example" becomes
// "xn--bcher-kva.example", as IDNA 2008 with UTS #46 mapping has it); an ASCII name comes
// back as it is. Nothing when the name cannot be an international host name.
std::optional<std::string> ascii_host_name(const std::string& utf8_name);

// What this system lacks to convert international host names, in plain words; empty when
// nothing is missing, so that a name ascii_host_name refused is itself at fault.
std::string missing_host_name_support();

}  // namespace piclink
