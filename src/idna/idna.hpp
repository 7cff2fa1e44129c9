#pragma once
// International host names (IDNA 2008 as UTS #46 processes them) in the ASCII form that DNS
// takes.

#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "idna/idna_error.hpp"

namespace piclink {

// The ASCII form of a host name in UTF-8: UTS #46 processing with non-transitional
// mapping (ß, ς, ZWJ and ZWNJ are kept), UseSTD3ASCIIRules, CheckHyphens, CheckBidi and
// CheckJoiners, the result's labels in Punycode with "xn--" where not ASCII, and DNS's
// lengths verified (VerifyDnsLength; a final dot for the root is kept). "." and the full
// stops U+3002, U+FF0E and U+FF61 all separate labels; upper case becomes lower case.
expected<std::string, idna_error> idna_to_ascii(std::string_view name);

}  // namespace piclink
