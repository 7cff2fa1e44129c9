// Fuzzes the reading of the service's reply: HTTP status, Content-Type and body in, the
// printed result line out.
//
// Input: the status in decimal on the first line, the Content-Type on the second, and the
// body as every byte after that. The line must be exactly one line without a raw control
// character, and it must be what the service contract says: an "Error: " line, with the
// texts the contract fixes written exactly, or the escaped link that the body carries; a
// body nested deeper than 64 levels is refused with a line of its own.
// Descriptions in our own words stay short, whatever the reply holds, and the line is
// always well-formed UTF-8.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "charset.hpp"
#include "escape.hpp"
#include "reply.hpp"

namespace {

using nlohmann::json;

// The longest line allowed where the wording is ours rather than the service's.
constexpr std::size_t max_description = 512;

// The deepest nesting of arrays and objects that a reply may have.
constexpr int max_depth = 64;

// Stops the run with a report that libFuzzer turns into a saved crash input.
void fail(const char* what, std::string_view line) {
  std::fprintf(stderr, "%s\nline: %.*s\n", what, static_cast<int>(line.size()), line.data());
  std::abort();
}

// Splits off the text up to the next line feed.
std::string_view take_line(std::string_view& input) {
  const auto end = input.find('\n');
  const std::string_view line = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return line;
}

// True when the line holds no C0 control, DEL, or UTF-8 encoded C1 control or
// bidirectional formatting character (U+061C, U+200E, U+200F, U+202A..E, U+2066..9).
bool free_of_controls(std::string_view line) {
  const auto at = [&](std::size_t i) {
    return i < line.size() ? static_cast<unsigned char>(line[i]) : 0;
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = at(i);
    if (c < 0x20 || c == 0x7F) return false;
    if (c == 0xC2 && at(i + 1) >= 0x80 && at(i + 1) <= 0x9F) return false;
    if (c == 0xD8 && at(i + 1) == 0x9C) return false;
    if (c == 0xE2 && at(i + 1) == 0x80 &&
        (at(i + 2) == 0x8E || at(i + 2) == 0x8F || (at(i + 2) >= 0xAA && at(i + 2) <= 0xAE))) {
      return false;
    }
    if (c == 0xE2 && at(i + 1) == 0x81 && at(i + 2) >= 0xA6 && at(i + 2) <= 0xA9) return false;
  }
  return true;
}

// True when text is well-formed UTF-8: no stray or missing continuation byte, overlong
// form, surrogate or code point beyond U+10FFFF.
bool is_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    if (length == 0 || i + length > text.size()) return false;
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// The exact line the contract demands for this reply, or nullopt where it only demands
// some line that starts with "Error: ".
std::optional<std::string> contract_line(long status, std::string_view content_type,
                                         std::string_view body) {
  if (status != 200) return "Error: Request failed with status code " + std::to_string(status);
  int depth = 0;  // the deepest nesting of arrays and objects
  const json value = json::parse(
      piclink::decode_to_utf8(body, piclink::charset_of(content_type)),
      [&depth](int level, json::parse_event_t event, json&) {
        if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start)
          depth = std::max(depth, level + 1);
        return true;
      },
      false);
  if (value.is_discarded()) return std::nullopt;  // not JSON
  if (depth > max_depth) return "Error: the reply nests deeper than 64 levels";
  if (!value.is_object()) return std::nullopt;
  const auto code = value.find("status_code");
  if (code != value.end() && code->is_number() && code->get<double>() == 200.0) {
    const auto image = value.find("image");
    if (image == value.end() || !image->is_object()) return std::nullopt;
    const auto link = image->find("url");
    if (link == image->end() || !link->is_string()) return std::nullopt;
    return piclink::escape_controls(link->get<std::string>());
  }
  const auto text = value.find("status_txt");
  if (text == value.end()) return "Error: Unknown Error";
  if (!text->is_string()) return std::nullopt;
  return piclink::escape_controls("Error: " + text->get<std::string>());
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
  if (!free_of_controls(line)) fail("a raw control or bidirectional character in the line", line);
  // The body is decoded with U+FFFD for what does not decode, so nothing else may break it.
  if (!is_utf8(line)) fail("the line is not UTF-8", line);
  const auto expected = contract_line(status, content_type, body);
  if (expected ? line != *expected : !line.starts_with("Error: ")) {
    fail("the line is not what the contract demands", line);
  }
  // Where the wording is ours, it stays a short description however long the reply.
  if (!expected && line.size() > max_description) fail("an overlong description", line);
  return 0;
}
