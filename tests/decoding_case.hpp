#pragma once
// The cases of the charset tests: bytes in a charset and the text they decode to.

#include <string>
#include <string_view>

namespace piclink::testing {

// code_points as UTF-8, encoded here rather than by the code under test.
inline std::string utf8(std::u32string_view code_points) {
  std::string out;
  for (const char32_t c : code_points) {
    const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (c < 0x80) {
      out += byte(c);
    } else if (c < 0x800) {
      out += {byte(0xC0 | c >> 6), byte(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      out += {byte(0xE0 | c >> 12), byte(0x80 | (c >> 6 & 0x3F)), byte(0x80 | (c & 0x3F))};
    } else {
      out += {byte(0xF0 | c >> 18), byte(0x80 | (c >> 12 & 0x3F)), byte(0x80 | (c >> 6 & 0x3F)),
              byte(0x80 | (c & 0x3F))};
    }
  }
  return out;
}

// A case of decoding: bytes in a charset, and the text they are.
struct decoding {
  std::string_view charset;
  std::string_view bytes;
  std::u32string_view text;
};

}  // namespace piclink::testing
