#pragma once

#include <string>
#include <string_view>

namespace piclink {

// The charset parameter of a Content-Type value, lower-cased and unquoted; empty when
// there is none, or when it is not a plausible charset name.
std::string charset_of(std::string_view content_type);

// Whether a body in charset (as charset_of gives it) is read as UTF-8: with no charset, a
// label of UTF-8, or a label that names no encoding piclink knows.
bool is_utf8_name(std::string_view charset);

// Decodes body from charset to UTF-8, the same on every platform: the encodings and labels
// are the WHATWG Encoding Standard's (with UTF-32 added, and "utf-16" without a byte order
// mark big-endian), an empty or unknown charset is read as UTF-8. In any other charset a
// byte order mark at the start outranks it, as in the standard's decode: UTF-8's or
// UTF-16's, or, for a UTF-32 charset, UTF-32's. Bytes that do not decode become U+FFFD as
// the standard's decoders have it, so decoding never fails.
std::string decode_to_utf8(std::string_view body, std::string_view charset);

}  // namespace piclink
