#pragma once

#include <string>
#include <string_view>

namespace piclink {

// Makes a result line safe to print as exactly one line: C0 controls, DEL and the C1
// controls U+0080..U+009F become visible escapes (\n, \r, \t, \x1b, \u0085, ...).
// Every other byte, valid UTF-8 or not, is kept as it is.
std::string escape_controls(std::string_view line);

}  // namespace piclink
