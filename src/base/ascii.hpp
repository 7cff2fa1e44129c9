#pragma once
// Classes and case folding of ASCII characters, all that protocol names and keywords need:
// every other byte, each byte of UTF-8 included, is in no class and left as it is, whatever
// the locale (the <cctype> functions depend on it).

#include <algorithm>
#include <string>
#include <string_view>

namespace piclink {

// Whether c is an ASCII letter, A to Z or a to z.
constexpr bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether c is an ASCII digit, 0 to 9.
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Whether c is an ASCII letter or digit.
constexpr bool is_ascii_alnum(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }

// The value of c as a hexadecimal digit (0 to 9, a to f, A to F), or -1 for any other byte.
constexpr int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// c, an ASCII capital letter made small; any other byte (or code point, for char32_t)
// unchanged.
template <typename Char>
constexpr Char ascii_lower(Char c) {
  return c >= Char{'A'} && c <= Char{'Z'} ? static_cast<Char>(c - Char{'A'} + Char{'a'}) : c;
}

// text with its ASCII capital letters made small.
inline std::string ascii_lowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ascii_lower(c);
  return lower;
}

// Whether a and b are equal, ASCII letters compared without case.
constexpr bool ascii_equal_folded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

// Whether text starts with prefix, ASCII letters compared without case.
constexpr bool ascii_starts_with_folded(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_equal_folded(text.substr(0, prefix.size()), prefix);
}

// Whether text holds part, ASCII letters compared without case.
constexpr bool ascii_contains_folded(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [](char x, char y) { return ascii_lower(x) == ascii_lower(y); }) != text.end();
}

}  // namespace piclink
