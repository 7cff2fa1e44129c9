#include "reply.hpp"

#include <nlohmann/json.hpp>

#include "charset.hpp"
#include "escape.hpp"
#include "unicode.hpp"

namespace piclink {
namespace {

using nlohmann::json;

// A result line for a failure.
std::string error(std::string_view description) { return "Error: " + std::string(description); }

// The end of the parser's message from what it last read on, cut down to its final bytes:
// the parser counts the whitespace before a bad token in, and reads a broken string whole,
// so either could otherwise fill the line.
std::string last_read_excerpt(std::string_view rest) {
  constexpr std::size_t max_bytes = 64;
  for (;;) {  // whitespace, shown as itself or as <U+0009>, <U+000A>, <U+000D>
    if (rest.starts_with(' ')) {
      rest.remove_prefix(1);
    } else if (rest.starts_with("<U+0009>") || rest.starts_with("<U+000A>") ||
               rest.starts_with("<U+000D>")) {
      rest.remove_prefix(8);
    } else {
      break;
    }
  }
  if (rest.size() <= max_bytes) return std::string(rest);
  std::size_t start = rest.size() - max_bytes;
  // Never start inside a <U+XXXX> escape or a UTF-8 sequence.
  const auto escape = rest.rfind("<U+", start);
  if (escape != std::string_view::npos && escape < start && escape + 8 > start) {
    start = escape + 8;
  }
  while (start < rest.size() && (static_cast<unsigned char>(rest[start]) & 0xC0) == 0x80) {
    ++start;
  }
  return "..." + std::string(rest.substr(start));
}

// The parser's own message without its "[json.exception.parse_error.101] " tag, and with
// only the end of what it last read, as well-formed UTF-8.
std::string parser_message(const json::exception& e) {
  std::string_view message = e.what();
  if (message.starts_with('[')) {
    const auto end = message.find("] ");
    if (end != std::string_view::npos) message.remove_prefix(end + 2);
  }
  constexpr std::string_view last_read = "; last read: '";
  const auto at = message.find(last_read);
  if (at == std::string_view::npos) return std::string(message);
  const auto rest_at = at + last_read.size();
  // The parser shows a character it stopped in as its first byte alone: make that U+FFFD.
  return std::string(message.substr(0, rest_at)) +
         sanitize_utf8(last_read_excerpt(message.substr(rest_at)));
}

// The service's own status says the image was stored: the number 200, however written.
bool is_success_code(const json* status_code) {
  return status_code != nullptr && status_code->is_number() && status_code->get<double>() == 200.0;
}

// The member name of object, or null when absent.
const json* member(const json& object, const char* name) {
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// The result of a reply whose status_code is 200.
std::string link_from(const json& response_data) {
  const json* image = member(response_data, "image");
  if (image != nullptr && !image->is_object()) {
    return error("the reply's \"image\" is " + std::string(image->type_name()) + ", not an object");
  }
  const json* image_link = image != nullptr ? member(*image, "url") : nullptr;
  if (image_link == nullptr || !image_link->is_string()) {
    return error("the service reported success but sent no usable link");
  }
  return image_link->get<std::string>();
}

// The result of a reply whose status_code is anything but 200.
std::string refusal_from(const json& response_data) {
  const json* status_txt = member(response_data, "status_txt");
  if (status_txt == nullptr) return error("Unknown Error");
  if (!status_txt->is_string()) {
    return error("the reply's \"status_txt\" is " + std::string(status_txt->type_name()) +
                 ", not text");
  }
  return error(status_txt->get<std::string>());
}

}  // namespace

std::string interpret_reply(long http_status, std::string_view content_type,
                            std::string_view body) {
  if (http_status != 200) {
    return error("Request failed with status code " + std::to_string(http_status));
  }
  const std::string text = decode_to_utf8(body, charset_of(content_type));
  json response_data;
  try {
    response_data = json::parse(text);
  } catch (const json::exception& e) {
    return error("the reply is not valid JSON: " + parser_message(e));
  }
  if (!response_data.is_object()) {
    return error("the reply is a JSON " + std::string(response_data.type_name()) +
                 ", not an object");
  }
  const json* status_code = member(response_data, "status_code");
  return is_success_code(status_code) ? link_from(response_data) : refusal_from(response_data);
}

std::string failure_line(std::string_view description) {
  return escape_controls(error(description));
}

std::string reply_line(long http_status, std::string_view content_type, std::string_view body) {
  return escape_controls(interpret_reply(http_status, content_type, body));
}

}  // namespace piclink
