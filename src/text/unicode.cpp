#include "text/unicode.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>

#include "base/text_bytes.hpp"
#include "text/column_tables.hpp"

namespace piclink {
namespace {

// How the bytes at the start of a text read as UTF-8: the length of the longest start of a
// well-formed sequence there (at least 1 where bytes is not empty), and whether that start
// is a whole sequence. Where it is not, it is what the Encoding Standard calls a maximal
// subpart, and it stands for one U+FFFD.
struct utf8_prefix {
  std::size_t length;
  bool complete;
};

utf8_prefix read_prefix(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (is_ascii(bytes[0])) return {1, true};
  std::size_t needed = 0;
  // The range of the second byte, which the lead narrows: E0 and F0 rule out overlong
  // forms, ED surrogates, and F4 anything past U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  std::size_t length = 1;
  for (; length < needed && length < bytes.size(); ++length) {
    const unsigned char next = byte(length);
    if (next < low || next > high) break;
    low = 0x80, high = 0xBF;
  }
  return {length, length == needed};
}

// Whether code_point lies in one of the ascending ranges of table.
bool in_table(std::span<const column_tables::code_point_range> table, char32_t code_point) {
  const auto after =
      std::upper_bound(table.begin(), table.end(), code_point,
                       [](char32_t point, const column_tables::code_point_range& range) {
                         return point < range.first;
                       });
  return after != table.begin() && code_point <= std::prev(after)->last;
}

}  // namespace

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

std::string sanitize_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const utf8_prefix prefix = read_prefix(bytes);
    if (prefix.complete) {
      out += bytes.substr(0, prefix.length);
    } else {
      out += replacement_utf8;
    }
    bytes.remove_prefix(prefix.length);
  }
  return out;
}

utf8_step first_code_point(std::string_view text) {
  const utf8_prefix prefix = read_prefix(text);
  if (!prefix.complete) return {U'\uFFFD', 0};
  const std::size_t length = prefix.length;
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(text[i]) & 0xFF; };
  static constexpr char32_t lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code_point = byte(0) & lead_bits[length];
  for (std::size_t i = 1; i < length; ++i) code_point = code_point << 6 | (byte(i) & 0x3F);
  return {code_point, length};
}

std::u32string to_code_points(std::string_view text) {
  std::u32string code_points;
  code_points.reserve(text.size());
  while (!text.empty()) {
    const utf8_step step = first_code_point(text);
    code_points += step.code_point;
    // A broken sequence is one U+FFFD for the longest start of a well-formed one it holds.
    text.remove_prefix(step.length != 0 ? step.length : read_prefix(text).length);
  }
  return code_points;
}

std::size_t code_point_columns(char32_t code_point) {
  if (code_point < column_tables::first_in_tables) return 1;
  if (in_table(column_tables::zero_width(), code_point)) return 0;
  if (in_table(column_tables::double_width(), code_point)) return 2;
  return 1;
}

std::size_t text_columns(std::string_view text) {
  std::size_t columns = 0;
  while (!text.empty()) {
    const utf8_step step = first_code_point(text);
    columns += step.length == 0 ? 1 : code_point_columns(step.code_point);
    text.remove_prefix(step.length == 0 ? 1 : step.length);
  }
  return columns;
}

}  // namespace piclink
