// Fuzzes the query that carries the API key.
//
// Input: the key, every byte of it. Checked by a decoder of this file's own: the form
// encoding must be the only one the rules allow (letters, digits and -._~ as they are, a
// space as '+', every other byte, and only those, as %XX with upper-case hex digits), so
// decoding it strictly gives the key back exactly. The query built around it must be the
// endpoint up to any fragment, then the joint ('?', '&' or nothing) that its own query
// calls for, then key=<that encoding>&format=json and nothing more.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "fail.hpp"
#include "form/query.hpp"

namespace {

bool is_unreserved(char c) {
  return piclink::is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// The value of an upper-case hex digit, or -1.
int upper_hex_value(char c) { return c >= 'a' && c <= 'f' ? -1 : piclink::hex_value(c); }

// Decodes application/x-www-form-urlencoded text in its one allowed form, or nullopt if it
// holds anything but unreserved characters, '+' and %XX escapes with upper-case hex digits
// for bytes that are neither unreserved nor a space.
std::optional<std::string> form_urldecode(std::string_view encoded) {
  std::string out;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (is_unreserved(c)) {
      out += c;
    } else if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < encoded.size() && upper_hex_value(encoded[i + 1]) >= 0 &&
               upper_hex_value(encoded[i + 2]) >= 0) {
      const char byte =
          static_cast<char>(upper_hex_value(encoded[i + 1]) * 16 + upper_hex_value(encoded[i + 2]));
      if (is_unreserved(byte) || byte == ' ') return std::nullopt;
      out += byte;
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view key(reinterpret_cast<const char*>(data), size);

  const std::string encoded = piclink::form_urlencode(key);
  const auto decoded = form_urldecode(encoded);
  if (!decoded) fail("the encoding is not the one the rules allow", encoded);
  if (*decoded != key) fail("the encoding does not decode back to the key", encoded);

  // The key bytes double as an endpoint address, to vary its query and fragment.
  const std::string endpoint(key);
  const std::string target = piclink::with_query(endpoint, piclink::make_querystring(key));
  const std::string_view kept = std::string_view(endpoint).substr(0, endpoint.find('#'));
  if (!target.starts_with(kept)) fail("the endpoint was changed", target);
  const bool had_query = kept.find('?') != std::string_view::npos;
  const bool open_end = kept.ends_with('?') || kept.ends_with('&');
  const std::string_view joint = !had_query ? "?" : open_end ? "" : "&";
  std::string_view query = std::string_view(target).substr(kept.size());
  if (!query.starts_with(joint)) fail("a wrong joint before the query", target);
  query.remove_prefix(joint.size());
  constexpr std::string_view head = "key=", tail = "&format=json";
  if (!query.starts_with(head) || !query.ends_with(tail) ||
      query.size() < head.size() + tail.size()) {
    fail("the query is not key, then format", target);
  }
  const auto sent_key =
      form_urldecode(query.substr(head.size(), query.size() - head.size() - tail.size()));
  if (!sent_key || *sent_key != key) fail("the query does not carry the key", target);
  return 0;
}
