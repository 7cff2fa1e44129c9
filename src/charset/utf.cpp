// The UTF-16 and UTF-32 decoders.

#include "charset/decoders.hpp"
#include "text/unicode.hpp"

namespace piclink {
namespace {

bool is_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

bool is_lead_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

bool is_trail_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string decode_utf16(std::string_view bytes, bool big_endian) {
  const auto unit = [&](std::size_t i) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char32_t>(big_endian ? first << 8 | second : second << 8 | first);
  };
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  std::size_t i = 0;
  while (i + 1 < bytes.size()) {
    const char32_t first = unit(i);
    i += 2;
    if (!is_surrogate(first)) {
      append_utf8(out, first);
      continue;
    }
    if (is_lead_surrogate(first)) {
      if (i + 1 >= bytes.size()) {
        // A lead surrogate at the end, with or without an odd byte after it: one error.
        out += replacement_utf8;
        return out;
      }
      const char32_t second = unit(i);
      if (is_trail_surrogate(second)) {
        append_utf8(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
        i += 2;
        continue;
      }
      // Unpaired: the unit after it is read on its own.
    }
    out += replacement_utf8;
  }
  if (i < bytes.size()) out += replacement_utf8;  // an odd byte at the end
  return out;
}

std::string decode_utf32(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  for (; i + 3 < bytes.size(); i += 4) {
    char32_t code_point = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const auto byte = static_cast<unsigned char>(bytes[big_endian ? i + k : i + 3 - k]);
      code_point = code_point << 8 | byte;
    }
    if (code_point > 0x10FFFF || is_surrogate(code_point)) {
      out += replacement_utf8;
    } else {
      append_utf8(out, code_point);
    }
  }
  if (i < bytes.size()) out += replacement_utf8;
  return out;
}

}  // namespace piclink
