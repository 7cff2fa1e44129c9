#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace piclink {

// Appends code_point, a Unicode scalar value, to out as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// bytes as well-formed UTF-8, repaired as the Encoding Standard's decoder repairs them:
// each broken sequence (cut short, overlong, a surrogate, past U+10FFFF, or a stray byte)
// becomes one U+FFFD, and decoding goes on after the longest start of a well-formed
// sequence that it holds (a "maximal subpart"), as Python's 'replace' does.
std::string sanitize_utf8(std::string_view bytes);

// The first code point of text, which must not be empty, and the bytes it takes; length
// is 0 when text does not start with a well-formed UTF-8 sequence.
struct utf8_step {
  char32_t code_point;
  std::size_t length;
};
utf8_step first_code_point(std::string_view text);

// The code points of UTF-8 text; each broken sequence, as sanitize_utf8 finds them, stands
// for one U+FFFD.
std::u32string to_code_points(std::string_view text);

// The columns a code point takes on a terminal: 0 for combining marks and other
// characters drawn on or between their neighbours, 2 for wide East Asian characters and
// emoji, 1 for the rest.
std::size_t code_point_columns(char32_t code_point);

// The columns that UTF-8 text takes on a terminal; a byte that is not UTF-8 takes one.
std::size_t text_columns(std::string_view text);

}  // namespace piclink
