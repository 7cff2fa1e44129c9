/*
 * Builds an upload's query and joins it to an address. make_querystring encodes the key, while
 * with_query appends its querystring unchanged, so that must be encoded already.
 */
#include "form/query.hpp"

#include "base/ascii.hpp"
#include "base/text_bytes.hpp"

namespace piclink {
namespace {

bool is_unreserved(char c) {
  return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string form_urlencode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(ch)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      append_hex(out, c, 2, upper_hex_digits);
    }
  }
  return out;
}

std::string make_querystring(std::string_view key) {
  return "key=" + form_urlencode(key) + "&format=json";
}

bool is_web_address(std::string_view url) {
  return ascii_starts_with_folded(url, "http://") || ascii_starts_with_folded(url, "https://");
}

std::string with_query(std::string_view url, std::string_view querystring) {
  // Cut first, so that a '?' inside the fragment is not taken for a query.
  url = url.substr(0, url.find('#'));
  std::string out(url);
  const auto question = url.find('?');
  if (question == std::string_view::npos) {
    out += '?';
  } else if (!url.ends_with('?') && !url.ends_with('&')) {
    // "a?x=1" comes here; "a?" and "a?x=1&" already end in a separator.
    out += '&';
  }
  out += querystring;
  return out;
}

}  // namespace piclink
