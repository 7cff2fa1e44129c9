// The Chinese decoders: gb18030 (and GBK) and Big5.

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "charset/decoders.hpp"
#include "charset/multi_byte.hpp"
#include "charset/tables.hpp"

namespace piclink {

using multi_byte::in_range;
namespace {

namespace tables = charset_tables;

// The pointer of a gb18030 four-byte sequence whose code point is U+10000, and the last
// pointer that has one (U+10FFFF).
constexpr std::uint32_t gb18030_supplementary_first = 189000;
constexpr std::uint32_t gb18030_supplementary_last = 1237575;

// The last pointer below U+10000, and the one pointer off its run (0x81 0x35 0xF4 0x37).
constexpr std::uint32_t gb18030_bmp_last = 39419;
constexpr std::uint32_t gb18030_odd_pointer = 7457;

// index gb18030 ranges code point: 0 where the pointer has none.
char32_t gb18030_four_byte_code_point(std::uint32_t pointer) {
  if (pointer >= gb18030_supplementary_first) {
    return pointer <= gb18030_supplementary_last ? 0x10000 + (pointer - gb18030_supplementary_first)
                                                 : 0;
  }
  if (pointer > gb18030_bmp_last) return 0;
  if (pointer == gb18030_odd_pointer) return 0xE7C7;
  const auto* after = std::upper_bound(std::begin(tables::gb18030_range_pointers),
                                       std::end(tables::gb18030_range_pointers), pointer);
  const auto run = static_cast<std::size_t>(after - std::begin(tables::gb18030_range_pointers)) - 1;
  return tables::gb18030_range_code_points[run] + (pointer - tables::gb18030_range_pointers[run]);
}

// index Big5 code point: 0 where the pointer has none.
char32_t big5_code_point(std::size_t pointer) {
  if (pointer < tables::big5_first) return 0;
  const std::size_t index = pointer - tables::big5_first;
  const bool plane_2 = (tables::big5_plane_2[index / 8] >> (index % 8) & 1) != 0;
  return (plane_2 ? 0x20000 : 0) | tables::big5[index];
}

}  // namespace

std::string decode_gb18030(std::string_view bytes) {
  return multi_byte::decode(bytes, [](std::string_view rest) -> multi_byte::step {
    const auto byte = [rest](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
    const unsigned first = byte(0);
    if (first == 0x80) return {0x20AC};
    if (first == 0xFF) return {};
    // A broken sequence cut off by the end of the reply is one error.
    if (rest.size() == 1) return {};
    const unsigned second = byte(1);
    if (in_range(second, 0x30, 0x39)) {
      if (rest.size() == 2 || (in_range(byte(2), 0x81, 0xFE) && rest.size() == 3)) {
        return {0, 0, rest.size()};
      }
      const unsigned third = byte(2);
      const unsigned fourth = in_range(third, 0x81, 0xFE) ? byte(3) : 0;
      // Not four bytes: all but the first are read again.
      if (!in_range(fourth, 0x30, 0x39)) return {};
      const auto pointer = static_cast<std::uint32_t>(
          (first - 0x81) * 12600 + (second - 0x30) * 1260 + (third - 0x81) * 10 + fourth - 0x30);
      return {gb18030_four_byte_code_point(pointer), 0, 4};
    }
    char32_t code_point = 0;
    if (in_range(second, 0x40, 0x7E) || in_range(second, 0x80, 0xFE)) {
      const unsigned offset = second < 0x7F ? 0x40 : 0x41;
      code_point = tables::gb18030[(first - 0x81) * 190 + second - offset];
    }
    return multi_byte::decoded(code_point, 2, second);
  });
}

std::string decode_big5(std::string_view bytes) {
  return multi_byte::decode(bytes, [](std::string_view rest) -> multi_byte::step {
    const unsigned lead = static_cast<unsigned char>(rest[0]);
    if (lead == 0x80 || lead == 0xFF || rest.size() == 1) return {};
    const unsigned trail = static_cast<unsigned char>(rest[1]);
    if (!in_range(trail, 0x40, 0x7E) && !in_range(trail, 0xA1, 0xFE))
      return multi_byte::broken(2, trail);
    const unsigned offset = trail < 0x7F ? 0x40 : 0x62;
    const std::size_t pointer = (lead - 0x81) * 157 + trail - offset;
    // Four pointers stand for a letter and a combining mark.
    switch (pointer) {
      case 1133:
        return {0x00CA, 0x0304, 2};
      case 1135:
        return {0x00CA, 0x030C, 2};
      case 1164:
        return {0x00EA, 0x0304, 2};
      case 1166:
        return {0x00EA, 0x030C, 2};
      default:
        return multi_byte::decoded(big5_code_point(pointer), 2, trail);
    }
  });
}

}  // namespace piclink
