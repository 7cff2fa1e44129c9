#include "reply.hpp"

#include <nlohmann/json.hpp>

#include "charset.hpp"
#include "escape.hpp"

namespace piclink {
namespace {

using nlohmann::json;

// A result line for a failure.
std::string error(std::string_view description) { return "Error: " + std::string(description); }

// The parser's own message without its "[json.exception.parse_error.101] " tag.
std::string parser_message(const json::exception& e) {
  std::string_view message = e.what();
  if (message.starts_with('[')) {
    const auto end = message.find("] ");
    if (end != std::string_view::npos) message.remove_prefix(end + 2);
  }
  return std::string(message);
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

std::string reply_line(long http_status, std::string_view content_type, std::string_view body) {
  return escape_controls(interpret_reply(http_status, content_type, body));
}

}  // namespace piclink
