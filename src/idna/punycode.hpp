#pragma once
// Punycode (RFC 3492), the encoding of a Unicode label in the letters, digits and hyphen
// that DNS allows.

#include <optional>
#include <string>
#include <string_view>

namespace piclink {

// The Punycode form of text (code points up to U+10FFFF), without the "xn--" prefix: its
// ASCII characters as they are, a hyphen if there were any, then the others encoded in
// lower-case letters and digits. Nothing when the encoding overflows, which takes a text of
// some thousand code points.
std::optional<std::string> punycode_encode(std::u32string_view text);

// The code points that Punycode text (without "xn--") stands for, its digits' letters in
// either case. Nothing when it is not Punycode: a non-ASCII character before the last
// hyphen, a character after it that is not a letter or digit, a number that runs past the
// end or overflows, or a decoded code point that is a surrogate or past U+10FFFF.
std::optional<std::u32string> punycode_decode(std::string_view text);

}  // namespace piclink
