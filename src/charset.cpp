/*
 * Finds the charset named in a Content-Type value and decodes a body from it to UTF-8. charset_of
 * lower-cases the name it returns, and is_utf8_name relies on that, as it compares exactly. An
 * empty name counts as UTF-8, so a header without a usable charset leads to sanitize_utf8 rather
 * than the converter.
 */
#include "charset.hpp"

#include <algorithm>
#include <cctype>

#include "charset_converter.hpp"
#include "unicode.hpp"

namespace piclink {
namespace {

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values, so each char goes in as unsigned.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Charset names are short tokens; anything else is not passed to the converter.
bool plausible_charset(std::string_view name) {
  return !name.empty() && name.size() <= 40 &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) {
           return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':';
         });
}

}  // namespace

bool is_utf8_name(std::string_view charset) {
  return charset.empty() || charset == "utf-8" || charset == "utf8";
}

std::string charset_of(std::string_view content_type) {
  std::size_t semicolon = content_type.find(';');
  while (semicolon != std::string_view::npos) {
    const std::string_view rest = content_type.substr(semicolon + 1);
    const auto next = rest.find(';');
    const std::string_view parameter = trim(rest.substr(0, next));
    const auto equals = parameter.find('=');
    if (equals != std::string_view::npos && lower(trim(parameter.substr(0, equals))) == "charset") {
      std::string_view value = trim(parameter.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      // The first charset parameter decides, even when its value is rejected: "utf-8//IGNORE"
      // fails on the slash and gives an empty name.
      return plausible_charset(value) ? lower(value) : std::string();
    }
    // next counts from rest, one past the semicolon. In "text/html; q=1 ; Charset = x" the
    // semicolon at 9 and next at 5 give 15.
    semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;
  }
  return {};
}

std::string decode_to_utf8(std::string_view body, std::string_view charset) {
  if (is_utf8_name(charset)) return sanitize_utf8(body);
  return convert_to_utf8(body, charset);
}

}  // namespace piclink
