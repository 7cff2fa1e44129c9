#pragma once

#include <string>
#include <string_view>

namespace piclink {

// The platform's half of decode_to_utf8: decodes body from charset (lower case; empty or
// unknown means UTF-8) with the rules decode_to_utf8 states.
std::string convert_to_utf8(std::string_view body, std::string_view charset);

}  // namespace piclink
