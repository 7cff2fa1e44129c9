// Fuzzes the reading of the service's reply: HTTP status, Content-Type and body in, the
// printed result line out.
//
// Input: the status in decimal on the first line, the Content-Type on the second, and the
// body as every byte after that. Whatever the reply, the line is one line of well-formed
// UTF-8 without a raw control or bidirectional formatting character. Any HTTP status but
// 200 gives exactly the contract's line. Where the Content-Type names no charset and the
// body is well inside the limits on text and blank space, the line is checked against an oracle
// of this file's own: the texts the contract fixes, written out here; the link or refusal
// escaped by a reference escaper written here from the documented rules; the body made
// UTF-8 here and parsed whole by the JSON library, not by piclink's member reader. A
// description in the JSON parser's words stays short, whatever the reply holds.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "fail.hpp"
#include "reply/reply.hpp"
#include "text/unicode.hpp"

namespace {

using nlohmann::json;

// The longest line allowed where the wording is the JSON parser's rather than the service's.
constexpr std::size_t max_description = 512;

// The deepest nesting of arrays and objects that a reply may have.
constexpr int max_depth = 64;

// The longest body checked exactly: below both the 64 KiB limit on a blank run and the
// 128 KiB limit on one text, so neither can refuse it.
constexpr std::size_t max_exact_body = 64 * 1024;

// Splits off the text up to the next line feed.
std::string_view take_line(std::string_view& input) {
  const auto end = input.find('\n');
  const std::string_view line = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return line;
}

// The length of the well-formed UTF-8 sequence at text[at], with its code point in
// point; 0 for a stray or missing continuation byte, an overlong form, a surrogate or a
// code point beyond U+10FFFF.
std::size_t utf8_sequence(std::string_view text, std::size_t at, char32_t& point) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80   ? 1
                             : lead < 0xC2 ? 0
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 0;
  if (length == 0 || at + length > text.size()) return 0;
  point = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    point = (point << 6) | (next & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    return 0;
  }
  return length;
}

// Whether the printed line must show point as an escape: C0 controls, DEL, C1 controls
// and the bidirectional formatting characters U+061C, U+200E, U+200F, U+202A..U+202E and
// U+2066..U+2069.
bool must_escape(char32_t point) {
  return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x061C || point == 0x200E ||
         point == 0x200F || (point >= 0x202A && point <= 0x202E) ||
         (point >= 0x2066 && point <= 0x2069);
}

// True when text is well-formed UTF-8 and, if printable, holds no code point that must be
// escaped.
bool is_utf8(std::string_view text, bool printable = false) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t point = 0;
    const std::size_t length = utf8_sequence(text, i, point);
    if (length == 0 || (printable && must_escape(point))) return false;
    i += length;
  }
  return true;
}

// bytes with each broken UTF-8 sequence replaced by one U+FFFD, as the Encoding Standard's
// decoder replaces them: sanitize_utf8, which the unit tests compare with Python's decoder.
std::string with_replacements(std::string_view bytes) { return piclink::sanitize_utf8(bytes); }

// Well-formed UTF-8 text as the documentation says it is printed: \n, \r, \t for those
// three, \xNN for the other C0 controls and DEL, \uNNNN for C1 and bidirectional
// formatting characters, lowercase hex, everything else byte for byte.
std::string reference_escape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t point = 0;
    const std::size_t length = utf8_sequence(text, i, point);
    char escape[8];
    if (point == '\n' || point == '\r' || point == '\t') {
      out += point == '\n' ? "\\n" : point == '\r' ? "\\r" : "\\t";
    } else if (point < 0x20 || point == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(point));
      out += escape;
    } else if (must_escape(point)) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(point));
      out += escape;
    } else {
      out += text.substr(i, length);
    }
    i += length;
  }
  return out;
}

// True when the Content-Type holds the word charset in any case, and so may name one.
bool may_name_charset(std::string_view content_type) {
  constexpr std::string_view word = "charset";
  for (std::size_t i = 0; i + word.size() <= content_type.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && (content_type[i + k] | 0x20) == word[k]) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

// The deepest nesting of brackets and braces outside strings. For valid JSON it is the
// nesting of its arrays and objects; for any other text, no less than the nesting that a
// parser reaches before it stops.
int bracket_depth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      in_string = escaped || c != '"';
      escaped = !escaped && c == '\\';
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// The JSON type of value in the words of the contract's error lines.
std::string type_word(const json& value) {
  return value.is_null()      ? "null"
         : value.is_boolean() ? "boolean"
         : value.is_number()  ? "number"
         : value.is_string()  ? "string"
         : value.is_array()   ? "array"
                              : "object";
}

// What the contract demands of the line: exactly text, or (when exact is false) a line
// that starts with text and stays short.
struct expectation {
  std::string text;
  bool exact;
};

// The line the contract demands of a reply with HTTP status 200 whose body is read as
// UTF-8, or nullopt where it only demands a link or an "Error: " line.
std::optional<expectation> expected_for_utf8_body(std::string_view body) {
  const std::string text = with_replacements(body);
  if (text.size() > max_exact_body) return std::nullopt;
  const json value = json::parse(text, nullptr, false);
  // The parser takes a NUL byte for the end of the text, so nesting after it never counts.
  const bool too_deep =
      bracket_depth(std::string_view(text).substr(0, text.find('\0'))) > max_depth;
  if (value.is_discarded()) {
    if (too_deep) return std::nullopt;  // the parser may stop at the depth or at the error
    return expectation{"Error: the reply is not valid JSON: ", false};
  }
  if (too_deep) return expectation{"Error: the reply nests deeper than 64 levels", true};
  if (!value.is_object()) {
    return expectation{"Error: the reply is a JSON " + type_word(value) + ", not an object", true};
  }
  const auto code = value.find("status_code");
  if (code != value.end() && code->is_number() && code->get<double>() == 200.0) {
    const auto image = value.find("image");
    if (image != value.end() && !image->is_object()) {
      return expectation{"Error: the reply's \"image\" is " + type_word(*image) + ", not an object",
                         true};
    }
    const auto link = image != value.end() ? image->find("url") : value.end();
    if (image == value.end() || link == image->end() || !link->is_string()) {
      return expectation{"Error: the service reported success but sent no usable link", true};
    }
    return expectation{reference_escape(link->get<std::string>()), true};
  }
  const auto refusal = value.find("status_txt");
  if (refusal == value.end()) return expectation{"Error: Unknown Error", true};
  if (!refusal->is_string()) {
    return expectation{"Error: the reply's \"status_txt\" is " + type_word(*refusal) + ", not text",
                       true};
  }
  return expectation{"Error: " + reference_escape(refusal->get<std::string>()), true};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view status_text = take_line(input);
  const std::string_view content_type = take_line(input);
  const std::string_view body = input;
  long status = 0;  // what libcurl reports when no status line came
  std::from_chars(status_text.data(), status_text.data() + status_text.size(), status);

  const std::string line = piclink::reply_line(status, content_type, body);
  // The body is decoded with U+FFFD for what does not decode, so even a \xNN escape
  // cannot appear: the whole line is printable UTF-8.
  if (!is_utf8(line)) fail("the line is not UTF-8", line);
  if (!is_utf8(line, true)) fail("a raw control or bidirectional character in the line", line);

  std::optional<expectation> expected;
  if (status != 200) {
    expected =
        expectation{"Error: Request failed with status code " + std::to_string(status), true};
  } else if (!may_name_charset(content_type)) {
    expected = expected_for_utf8_body(body);
  }
  if (!expected) return 0;  // a link or an error line; the invariants above hold
  if (expected->exact) {
    if (line != expected->text) fail("the line is not what the contract demands", line);
  } else {
    if (!line.starts_with(expected->text)) fail("the line does not start as it must", line);
    if (line.size() > max_description) fail("an overlong description", line);
  }
  return 0;
}
