// The Japanese decoders: EUC-JP, ISO-2022-JP and Shift_JIS.

#include "charset/decoders.hpp"
#include "charset/multi_byte.hpp"
#include "charset/tables.hpp"
#include "text/unicode.hpp"

namespace piclink {

using multi_byte::in_range;
namespace {

namespace tables = charset_tables;

// Shift_JIS's user-defined rows, which Windows maps to the Private Use Area from U+E000.
constexpr std::size_t user_defined_first = 8836;
constexpr std::size_t user_defined_last = 10715;

// index jis0208 code point: 0 where the pointer has none.
char32_t jis0208_code_point(std::size_t pointer) {
  if (pointer < tables::jis0208_size) return tables::jis0208[pointer];
  if (pointer >= tables::jis0208_ibm_first &&
      pointer < tables::jis0208_ibm_first + tables::jis0208_ibm_size) {
    return tables::jis0208_ibm[pointer - tables::jis0208_ibm_first];
  }
  return 0;
}

// Halfwidth katakana U+FF61 to U+FF9F, from its JIS X 0201 byte (0xA1 to 0xDF).
char32_t halfwidth_katakana(unsigned byte) { return 0xFF61 + (byte - 0xA1); }

}  // namespace

std::string decode_euc_jp(std::string_view bytes) {
  return multi_byte::decode(bytes, [](std::string_view rest) -> multi_byte::step {
    const auto byte = [rest](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
    const unsigned lead = byte(0);
    if (!(lead == 0x8E || lead == 0x8F || in_range(lead, 0xA1, 0xFE)) || rest.size() == 1) {
      return {};
    }
    unsigned trail = byte(1);
    if (lead == 0x8E && in_range(trail, 0xA1, 0xDF)) return {halfwidth_katakana(trail), 0, 2};
    // JIS X 0212 takes a third byte: 0x8F, then its two bytes.
    std::size_t length = 2;
    bool jis0212 = false;
    unsigned row = lead;
    if (lead == 0x8F && in_range(trail, 0xA1, 0xFE)) {
      if (rest.size() == 2) return {0, 0, 2};  // cut off by the end: one error
      jis0212 = true;
      row = trail;
      trail = byte(2);
      length = 3;
    }
    char32_t code_point = 0;
    if (in_range(row, 0xA1, 0xFE) && in_range(trail, 0xA1, 0xFE)) {
      const std::size_t pointer = (row - 0xA1) * 94 + trail - 0xA1;
      code_point = jis0212 ? tables::jis0212[pointer] : tables::jis0208[pointer];
    }
    return multi_byte::decoded(code_point, length, trail);
  });
}

std::string decode_iso_2022_jp(std::string_view bytes) {
  enum class state { ascii, roman, katakana, lead_byte, trail_byte, escape_start, escape };
  state current = state::ascii;
  state output_state = state::ascii;  // where an escape sequence that fails goes back to
  unsigned lead = 0;
  bool just_switched = false;  // no text since the last escape sequence
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (true) {
    const bool end = i == bytes.size();
    const unsigned byte = end ? 0 : static_cast<unsigned char>(bytes[i]);
    // The states that text is in: at the end all is read; ESC starts an escape sequence.
    if (current != state::trail_byte && current != state::escape_start &&
        current != state::escape) {
      if (end) return out;
      ++i;
      if (byte == 0x1B) {
        current = state::escape_start;
        continue;
      }
      just_switched = false;
    }
    switch (current) {
      case state::ascii:
      case state::roman:
        if (byte > 0x7F || byte == 0x0E || byte == 0x0F) {
          out += replacement_utf8;
        } else if (current == state::roman && byte == 0x5C) {
          append_utf8(out, 0x00A5);
        } else if (current == state::roman && byte == 0x7E) {
          append_utf8(out, 0x203E);
        } else {
          out += static_cast<char>(byte);
        }
        break;
      case state::katakana:
        if (in_range(byte, 0x21, 0x5F)) {
          append_utf8(out, 0xFF61 + (byte - 0x21));
        } else {
          out += replacement_utf8;
        }
        break;
      case state::lead_byte:
        if (in_range(byte, 0x21, 0x7E)) {
          lead = byte;
          current = state::trail_byte;
        } else {
          out += replacement_utf8;
        }
        break;
      case state::trail_byte:
        // An ESC here, or the end, breaks the character off and is read again.
        current = state::lead_byte;
        if (end) {
          out += replacement_utf8;
        } else if (byte == 0x1B) {
          ++i;
          current = state::escape_start;
          out += replacement_utf8;
        } else {
          ++i;
          append_or_replace(out, in_range(byte, 0x21, 0x7E)
                                     ? jis0208_code_point((lead - 0x21) * 94 + byte - 0x21)
                                     : 0);
        }
        break;
      case state::escape_start:
        if (!end && (byte == 0x24 || byte == 0x28)) {
          lead = byte;
          current = state::escape;
          ++i;
        } else {
          // Not an escape sequence: the byte after ESC is read again.
          just_switched = false;
          current = output_state;
          out += replacement_utf8;
        }
        break;
      case state::escape: {
        state next = state::escape;
        if (!end && lead == 0x28 && byte == 0x42) next = state::ascii;
        if (!end && lead == 0x28 && byte == 0x4A) next = state::roman;
        if (!end && lead == 0x28 && byte == 0x49) next = state::katakana;
        if (!end && lead == 0x24 && (byte == 0x40 || byte == 0x42)) next = state::lead_byte;
        if (next != state::escape) {
          ++i;
          current = output_state = next;
          // Two escape sequences in a row hide nothing, but are an error.
          if (just_switched) out += replacement_utf8;
          just_switched = true;
        } else {
          // Not an escape sequence: the two bytes after ESC are read again.
          --i;
          just_switched = false;
          current = output_state;
          out += replacement_utf8;
        }
        break;
      }
    }
  }
}

std::string decode_shift_jis(std::string_view bytes) {
  return multi_byte::decode(bytes, [](std::string_view rest) -> multi_byte::step {
    const unsigned lead = static_cast<unsigned char>(rest[0]);
    if (lead == 0x80) return {0x80};
    if (in_range(lead, 0xA1, 0xDF)) return {halfwidth_katakana(lead)};
    if (!(in_range(lead, 0x81, 0x9F) || in_range(lead, 0xE0, 0xFC)) || rest.size() == 1) return {};
    const unsigned trail = static_cast<unsigned char>(rest[1]);
    char32_t code_point = 0;
    if (in_range(trail, 0x40, 0x7E) || in_range(trail, 0x80, 0xFC)) {
      const unsigned offset = trail < 0x7F ? 0x40 : 0x41;
      const unsigned lead_offset = lead < 0xA0 ? 0x81 : 0xC1;
      const std::size_t pointer = (lead - lead_offset) * 188 + trail - offset;
      code_point = pointer >= user_defined_first && pointer <= user_defined_last
                       ? static_cast<char32_t>(0xE000 + (pointer - user_defined_first))
                       : jis0208_code_point(pointer);
    }
    return multi_byte::decoded(code_point, 2, trail);
  });
}

}  // namespace piclink
