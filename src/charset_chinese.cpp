// The Chinese decoders: gb18030 (and GBK) and Big5.

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "charset_decoders.hpp"
#include "charset_tables.hpp"
#include "unicode.hpp"

namespace piclink {
namespace {

namespace tables = charset_tables;

// The pointer of a gb18030 four-byte sequence whose code point is U+10000, and the last
// pointer that has one (U+10FFFF).
constexpr std::uint32_t gb18030_supplementary_first = 189000;
constexpr std::uint32_t gb18030_supplementary_last = 1237575;

// The last pointer below U+10000, and the one pointer off its run (0x81 0x35 0xF4 0x37).
constexpr std::uint32_t gb18030_bmp_last = 39419;
constexpr std::uint32_t gb18030_odd_pointer = 7457;

bool in_range(unsigned byte, unsigned first, unsigned last) {
  return byte >= first && byte <= last;
}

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
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const std::size_t size = bytes.size();
  std::string out;
  out.reserve(size * 3 / 2);
  std::size_t i = 0;
  while (i < size) {
    const unsigned first = byte(i);
    if (first < 0x80) {
      out += static_cast<char>(first);
      ++i;
      continue;
    }
    if (first == 0x80 || first == 0xFF) {
      if (first == 0x80) {
        append_utf8(out, 0x20AC);
      } else {
        out += replacement_utf8;
      }
      ++i;
      continue;
    }
    // A broken sequence cut off by the end of the reply is one error.
    if (i + 1 == size) {
      out += replacement_utf8;
      break;
    }
    const unsigned second = byte(i + 1);
    if (in_range(second, 0x30, 0x39)) {
      if (i + 2 == size || (in_range(byte(i + 2), 0x81, 0xFE) && i + 3 == size)) {
        out += replacement_utf8;
        break;
      }
      const unsigned third = byte(i + 2);
      const unsigned fourth = in_range(third, 0x81, 0xFE) ? byte(i + 3) : 0;
      if (!in_range(fourth, 0x30, 0x39)) {
        // Not four bytes: all but the first are read again.
        out += replacement_utf8;
        ++i;
        continue;
      }
      const auto pointer = static_cast<std::uint32_t>(
          (first - 0x81) * 12600 + (second - 0x30) * 1260 + (third - 0x81) * 10 + fourth - 0x30);
      if (const char32_t code_point = gb18030_four_byte_code_point(pointer); code_point != 0) {
        append_utf8(out, code_point);
      } else {
        out += replacement_utf8;
      }
      i += 4;
      continue;
    }
    char32_t code_point = 0;
    if (in_range(second, 0x40, 0x7E) || in_range(second, 0x80, 0xFE)) {
      const unsigned offset = second < 0x7F ? 0x40 : 0x41;
      code_point = tables::gb18030[(first - 0x81) * 190 + second - offset];
    }
    if (code_point != 0) {
      append_utf8(out, code_point);
      i += 2;
    } else {
      out += replacement_utf8;
      i += second < 0x80 ? 1 : 2;
    }
  }
  return out;
}

std::string decode_big5(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const std::size_t size = bytes.size();
  std::string out;
  out.reserve(size * 3 / 2);
  std::size_t i = 0;
  while (i < size) {
    const unsigned lead = byte(i);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    if (lead == 0x80 || lead == 0xFF || i + 1 == size) {
      out += replacement_utf8;
      ++i;
      continue;
    }
    const unsigned trail = byte(i + 1);
    char32_t code_point = 0;
    if (in_range(trail, 0x40, 0x7E) || in_range(trail, 0xA1, 0xFE)) {
      const unsigned offset = trail < 0x7F ? 0x40 : 0x62;
      const std::size_t pointer = (lead - 0x81) * 157 + trail - offset;
      // Four pointers stand for a letter and a combining mark.
      char32_t mark = 0;
      switch (pointer) {
        case 1133:
        case 1164:
          mark = 0x0304;
          break;
        case 1135:
        case 1166:
          mark = 0x030C;
          break;
        default:
          break;
      }
      if (mark != 0) {
        append_utf8(out, pointer < 1164 ? 0x00CA : 0x00EA);
        append_utf8(out, mark);
        i += 2;
        continue;
      }
      code_point = big5_code_point(pointer);
    }
    if (code_point != 0) {
      append_utf8(out, code_point);
      i += 2;
    } else {
      out += replacement_utf8;
      i += trail < 0x80 ? 1 : 2;
    }
  }
  return out;
}

}  // namespace piclink
