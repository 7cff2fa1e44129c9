// The decoders of the single-byte encodings.

#include "charset/decoders.hpp"
#include "text/unicode.hpp"

namespace piclink {

std::string decode_single_byte(std::string_view bytes, const char16_t (&upper)[128]) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Where char is signed, bytes from 0x80 up are negative, and the table index below would be
    // wrong without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      append_or_replace(out, upper[byte - 0x80]);
    }
  }
  return out;
}

std::string decode_x_user_defined(std::string_view bytes) {
  std::string out;
  // Three bytes of UTF-8 for each input byte is the most this can need.
  out.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      // Maps 0x80 to U+F780 and 0xFF to U+F7FF.
      append_utf8(out, 0xF780 + byte - 0x80);
    }
  }
  return out;
}

}  // namespace piclink
