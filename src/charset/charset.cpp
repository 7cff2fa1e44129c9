#include "charset/charset.hpp"

#include <algorithm>
#include <span>

#include "base/ascii.hpp"
#include "charset/decoders.hpp"
#include "charset/labels.hpp"
#include "text/unicode.hpp"

namespace piclink {
namespace {

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Charset names are short tokens; anything else is taken for no charset at all.
bool plausible_charset(std::string_view name) {
  return !name.empty() && name.size() <= 40 && std::all_of(name.begin(), name.end(), [](char c) {
    return is_ascii_alnum(c) || c == '-' || c == '_' || c == '.' || c == ':';
  });
}

// A byte order mark and the encoding it names.
struct byte_order_mark {
  std::string_view bytes;
  encoding name;
};

using namespace std::string_view_literals;

constexpr byte_order_mark utf32_marks[] = {{"\0\0\xFE\xFF"sv, encoding::utf32be},
                                           {"\xFF\xFE\0\0"sv, encoding::utf32le}};
constexpr byte_order_mark marks[] = {{"\xEF\xBB\xBF"sv, encoding::utf8},
                                     {"\xFE\xFF"sv, encoding::utf16be},
                                     {"\xFF\xFE"sv, encoding::utf16le}};

// The encoding that a byte order mark at the start of body names, which it then drops;
// name when there is none. Only UTF-32's marks count for UTF-32.
encoding apply_byte_order_mark(std::string_view& body, encoding name) {
  const bool utf32 = name == encoding::utf32be || name == encoding::utf32le;
  for (const byte_order_mark& mark : utf32 ? std::span<const byte_order_mark>(utf32_marks)
                                           : std::span<const byte_order_mark>(marks)) {
    if (body.starts_with(mark.bytes)) {
      body.remove_prefix(mark.bytes.size());
      return mark.name;
    }
  }
  return name;
}

}  // namespace

bool is_utf8_name(std::string_view charset) {
  return encoding_for_label(charset) == encoding::utf8;
}

std::string charset_of(std::string_view content_type) {
  std::size_t semicolon = content_type.find(';');
  while (semicolon != std::string_view::npos) {
    const std::string_view rest = content_type.substr(semicolon + 1);
    const auto next = rest.find(';');
    const std::string_view parameter = trim(rest.substr(0, next));
    const auto equals = parameter.find('=');
    if (equals != std::string_view::npos &&
        ascii_lowercase(trim(parameter.substr(0, equals))) == "charset") {
      std::string_view value = trim(parameter.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return plausible_charset(value) ? ascii_lowercase(value) : std::string();
    }
    semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;
  }
  return {};
}

std::string decode_to_utf8(std::string_view body, std::string_view charset) {
  const encoding name = encoding_for_label(charset);
  // UTF-8 is read as it is, a byte order mark too (the JSON reader skips it).
  if (name == encoding::utf8) return sanitize_utf8(body);
  const encoding marked = apply_byte_order_mark(body, name);
  return decode_from(body, marked);
}

}  // namespace piclink
