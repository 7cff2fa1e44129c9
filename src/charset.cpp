#include "charset.hpp"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>

namespace piclink {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string lower(std::string_view text) {
  std::string out(text);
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

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_utf8_name(std::string_view charset) {
  return charset.empty() || charset == "utf-8" || charset == "utf8";
}

struct iconv_closer {
  void operator()(iconv_t cd) const { iconv_close(cd); }
};
using iconv_handle = std::unique_ptr<std::remove_pointer_t<iconv_t>, iconv_closer>;

iconv_handle open_converter(std::string_view charset) {
  const std::string from = charset.empty() ? std::string("UTF-8") : std::string(charset);
  iconv_t cd = iconv_open("UTF-8", from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "UTF-8");
  return iconv_handle(cd);
}

std::string convert(iconv_t cd, std::string_view body) {
  std::string out;
  out.resize(body.size() * 2 + 16);
  char* in = const_cast<char*>(body.data());
  std::size_t in_left = body.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  auto grow = [&] {
    const auto used = static_cast<std::size_t>(dst - out.data());
    out.resize(out.size() * 2);
    dst = out.data() + used;
    dst_left = out.size() - used;
  };
  while (in_left > 0) {
    if (iconv(cd, &in, &in_left, &dst, &dst_left) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      grow();
    } else {
      // An invalid or truncated sequence: replace one byte and go on.
      while (dst_left < replacement_character.size()) grow();
      dst = std::copy(replacement_character.begin(), replacement_character.end(), dst);
      dst_left -= replacement_character.size();
      ++in;
      --in_left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
  return out;
}

}  // namespace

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
      return plausible_charset(value) ? lower(value) : std::string();
    }
    semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;
  }
  return {};
}

std::string decode_to_utf8(std::string_view body, std::string_view charset) {
  if (is_utf8_name(charset) && is_ascii(body)) return std::string(body);
  const iconv_handle converter = open_converter(charset);
  return convert(converter.get(), body);
}

}  // namespace piclink
