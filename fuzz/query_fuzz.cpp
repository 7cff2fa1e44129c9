// Fuzzes the query that carries the API key.
//
// Input: the key, every byte of it. Its form encoding must use only the unreserved
// characters, '+' and %XX with upper-case hex digits, and must decode back to the key;
// the query built around it must hold exactly key=<encoding> and format=json, in that
// order, after whatever query the endpoint already had.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "query.hpp"

namespace {

// Stops the run with a report that libFuzzer turns into a saved crash input.
void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s\ntext: %.*s\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

bool is_unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// The value of an upper-case hex digit, or -1.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes application/x-www-form-urlencoded text, or nullopt if it holds anything but
// unreserved characters, '+' and well-formed %XX escapes.
std::optional<std::string> form_urldecode(std::string_view encoded) {
  std::string out;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (is_unreserved(c)) {
      out += c;
    } else if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < encoded.size() && hex_value(encoded[i + 1]) >= 0 &&
               hex_value(encoded[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(encoded[i + 1]) * 16 + hex_value(encoded[i + 2]));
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
  if (!decoded) fail("the encoding holds a character outside the allowed set", encoded);
  if (*decoded != key) fail("the encoding does not decode back to the key", encoded);

  // The key bytes double as an endpoint address, to vary its query and fragment.
  const std::string endpoint(key);
  const std::string target = piclink::with_query(endpoint, piclink::make_querystring(key));
  const std::string_view kept = std::string_view(endpoint).substr(0, endpoint.find('#'));
  if (!target.starts_with(kept)) fail("the endpoint was changed", target);
  const std::string expected_query = "key=" + encoded + "&format=json";
  if (!target.ends_with(expected_query)) fail("the query is not key, then format", target);
  const std::string_view joint(target.data() + kept.size(),
                               target.size() - kept.size() - expected_query.size());
  const bool had_query = kept.find('?') != std::string_view::npos;
  const bool open_end = kept.ends_with('?') || kept.ends_with('&');
  if (joint != (!had_query ? "?" : open_end ? "" : "&"))
    fail("a wrong joint before the query", target);
  return 0;
}
