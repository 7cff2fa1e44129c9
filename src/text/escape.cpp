/*
 * Decodes the text from the front one code point at a time, appending either its original bytes or
 * a visible escape, until nothing is left.
 */
#include "text/escape.hpp"

#include "base/text_bytes.hpp"
#include "text/unicode.hpp"

namespace piclink {
namespace {

// Whether code_point reorders or isolates the text around it (Unicode's Bidi_Control).
bool is_bidi_control(char32_t code_point) {
  return code_point == 0x061C || code_point == 0x200E || code_point == 0x200F ||
         (code_point >= 0x202A && code_point <= 0x202E) ||
         (code_point >= 0x2066 && code_point <= 0x2069);
}

}  // namespace

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const utf8_step step = first_code_point(text);
    const char32_t c = step.code_point;
    // Length 0 means no well-formed sequence starts here; dropping one byte keeps the loop moving
    // and retries at the next, so E2 82 41 gives \xe2\x82A.
    if (step.length == 0) {
      out += "\\x";
      // Without the cast, a signed char such as 0x9B would widen to a negative value.
      append_hex(out, static_cast<unsigned char>(text.front()), 2);
      text.remove_prefix(1);
      continue;
    }
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      append_hex(out, c, 2);
    } else if ((c >= 0x80 && c <= 0x9F) || is_bidi_control(c)) {
      // Four digits are enough, as the highest code point here is U+2069.
      out += "\\u";
      append_hex(out, c, 4);
    } else {
      out += text.substr(0, step.length);
    }
    text.remove_prefix(step.length);
  }
  return out;
}

}  // namespace piclink
