#pragma once
// Byte-level facts about text shared by the modules that encode, decode or escape it: UTF-8
// byte classes, U+FFFD, and hexadecimal digits.

#include <cstdint>
#include <string>
#include <string_view>

namespace piclink {

// Whether byte is a UTF-8 continuation byte (10xxxxxx): one that never starts a character.
constexpr bool is_utf8_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Whether byte is ASCII (below 0x80); any other byte belongs to a multi-byte character.
constexpr bool is_ascii(char byte) { return (static_cast<unsigned char>(byte) & 0x80) == 0; }

// U+FFFD REPLACEMENT CHARACTER as UTF-8, which stands for bytes that do not decode.
inline constexpr std::string_view replacement_utf8 = "\xEF\xBF\xBD";

// The sixteen hexadecimal digits, in lower and in upper case.
inline constexpr std::string_view lower_hex_digits = "0123456789abcdef";
inline constexpr std::string_view upper_hex_digits = "0123456789ABCDEF";

// Appends the low digits hexadecimal digits of value, most significant first, drawn from
// digit_set (lower_hex_digits or upper_hex_digits).
inline void append_hex(std::string& out, std::uint64_t value, int digits,
                       std::string_view digit_set = lower_hex_digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out += digit_set[(value >> shift) & 0xF];
  }
}

}  // namespace piclink
