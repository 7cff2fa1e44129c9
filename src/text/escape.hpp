#pragma once

#include <string>
#include <string_view>

namespace piclink {

// Makes text from outside (a link, a refusal, a file name, an argument) safe to show on a
// terminal as part of one line, and the one function that does so for every such text.
// C0 controls, DEL, the C1 controls U+0080..U+009F and the bidirectional formatting
// characters (U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069) become visible
// escapes (\n, \r, \t, \x1b, \u0085, \u202e, ...), and each byte that is not part of
// well-formed UTF-8 becomes \xNN. Everything else, which is well-formed UTF-8, is kept
// byte for byte, backslashes included.
std::string escape_controls(std::string_view text);

}  // namespace piclink
