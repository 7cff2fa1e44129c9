#pragma once
// What the decoders of the multi-byte encodings (Chinese, Japanese, Korean) share: the
// loop over the bytes and the rule for a broken sequence.

#include <cstddef>
#include <string>
#include <string_view>

#include "charset/decoders.hpp"
#include "text/unicode.hpp"

namespace piclink::multi_byte {

// What a multi-byte decoder read at one place: up to two code points (0 for none; a
// first of 0 stands for U+FFFD), and how many bytes it took.
struct step {
  char32_t first = 0;
  char32_t second = 0;
  std::size_t length = 1;
};

// Whether byte is in [first, last].
constexpr bool in_range(unsigned byte, unsigned first, unsigned last) {
  return byte >= first && byte <= last;
}

// The step of a sequence of length bytes whose last byte, trail, does not complete it: an
// error, after which an ASCII trail byte is read again on its own.
constexpr step broken(std::size_t length, unsigned trail) {
  return {0, 0, trail < 0x80 ? length - 1 : length};
}

// The step of a code point (0 for none) read from length bytes, of which the last is trail.
constexpr step decoded(char32_t code_point, std::size_t length, unsigned trail) {
  return code_point != 0 ? step{code_point, 0, length} : broken(length, trail);
}

// Decodes bytes: ASCII as itself, and from each other byte on what read_at (given the
// bytes from there to the end, the first of them not ASCII) reads there.
template <typename Step>
std::string decode(std::string_view bytes, Step read_at) {
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      out += bytes[i++];
      continue;
    }
    const step got = read_at(bytes.substr(i));
    append_or_replace(out, got.first);
    if (got.second != 0) append_utf8(out, got.second);
    i += got.length;
  }
  return out;
}

}  // namespace piclink::multi_byte
