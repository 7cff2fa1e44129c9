/*
 * Goes through the line once, byte by byte, copying ordinary bytes and writing control characters
 * as escapes, without decoding UTF-8 beyond the two-byte C1 form.
 */
#include "escape.hpp"

namespace piclink {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

void append_hex(std::string& out, unsigned char c) {
  out += hex_digits[c >> 4];
  out += hex_digits[c & 0x0F];
}

}  // namespace

std::string escape_controls(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Unsigned, since where char is signed a byte from 0x80 up would be negative and pass the test
    // for being below 0x20.
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      append_hex(out, c);
    } else if (c == 0xC2 && i + 1 < line.size() &&
               static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(line[i + 1]) <= 0x9F) {
      // U+0080..U+009F, encoded in UTF-8 as C2 80..C2 9F.
      out += "\\u00";
      append_hex(out, static_cast<unsigned char>(line[i + 1]));
      // The escape already covers the second byte.
      ++i;
    } else {
      out += line[i];
    }
  }
  return out;
}

}  // namespace piclink
