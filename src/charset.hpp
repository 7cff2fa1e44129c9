#pragma once

#include <string>
#include <string_view>

namespace piclink {

// The charset parameter of a Content-Type value, lower-cased and unquoted; empty when
// there is none, or when it is not a plausible charset name.
std::string charset_of(std::string_view content_type);

// Whether charset (as charset_of gives it) means UTF-8; no charset at all does.
bool is_utf8_name(std::string_view charset);

// Decodes body from charset to UTF-8. An empty or unknown charset is read as UTF-8.
// Bytes that do not decode become U+FFFD, so decoding never fails.
std::string decode_to_utf8(std::string_view body, std::string_view charset);

}  // namespace piclink
