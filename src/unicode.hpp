#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace piclink {

// bytes as well-formed UTF-8: each byte that does not begin a complete, well-formed
// sequence (no overlong forms, no surrogates, nothing past U+10FFFF) becomes U+FFFD, and
// decoding goes on with the next byte.
std::string sanitize_utf8(std::string_view bytes);

// The first code point of text, which must not be empty, and the bytes it takes; length
// is 0 when text does not start with a well-formed UTF-8 sequence.
struct utf8_step {
  char32_t code_point;
  std::size_t length;
};
utf8_step first_code_point(std::string_view text);

// The code points of UTF-8 text; each byte that does not begin a well-formed sequence
// stands for U+FFFD.
std::u32string to_code_points(std::string_view text);

// The columns a code point takes on a terminal: 0 for combining marks and other
// characters drawn on or between their neighbours, 2 for wide East Asian characters and
// emoji, 1 for the rest.
std::size_t code_point_columns(char32_t code_point);

// The columns that UTF-8 text takes on a terminal; a byte that is not UTF-8 takes one.
std::size_t text_columns(std::string_view text);

// The byte order of UTF-16 text. With from_bom, a byte order mark at the start chooses
// the order and is dropped; without one the text is little-endian.
enum class byte_order { little_endian, big_endian, from_bom };

// UTF-16 bytes as UTF-8. An unpaired surrogate, or an odd byte at the end, becomes U+FFFD.
std::string utf16_to_utf8(std::string_view bytes, byte_order order);

}  // namespace piclink
