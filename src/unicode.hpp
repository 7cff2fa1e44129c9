#pragma once

#include <string>
#include <string_view>

namespace piclink {

// bytes as well-formed UTF-8: each byte that does not begin a complete, well-formed
// sequence (no overlong forms, no surrogates, nothing past U+10FFFF) becomes U+FFFD, and
// decoding goes on with the next byte.
std::string sanitize_utf8(std::string_view bytes);

// The code points of UTF-8 text; each byte that does not begin a well-formed sequence
// stands for U+FFFD.
std::u32string to_code_points(std::string_view text);

// The byte order of UTF-16 text. With from_bom, a byte order mark at the start chooses
// the order and is dropped; without one the text is little-endian.
enum class byte_order { little_endian, big_endian, from_bom };

// UTF-16 bytes as UTF-8. An unpaired surrogate, or an odd byte at the end, becomes U+FFFD.
std::string utf16_to_utf8(std::string_view bytes, byte_order order);

}  // namespace piclink
