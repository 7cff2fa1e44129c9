#include "reply/reply.hpp"

#include <nlohmann/json.hpp>

#include "base/messages.hpp"
#include "base/text_bytes.hpp"
#include "charset/charset.hpp"
#include "reply/result_line.hpp"
#include "text/unicode.hpp"

namespace piclink {
namespace {

using nlohmann::json;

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
  while (start < rest.size() && is_utf8_continuation(rest[start])) ++start;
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

// The members of a reply that the contract reads, gathered from the parser's events with
// nothing else kept: the top-level "status_code", "status_txt" and "image", and the "url"
// inside that "image". A member that holds an array or object is kept empty, except
// "image", which keeps its "url". A later duplicate replaces an earlier one, as in a whole
// parse. An array or object nested deeper than max_depth stops the parse.
class member_reader final : public json::json_sax_t {
 public:
  static constexpr std::size_t max_depth = 64;

  // The top-level object with only the members above, once the parse has succeeded.
  const json& kept() const { return kept_; }
  // The type of the top-level value, once the parse has succeeded.
  json::value_t top_type() const { return top_type_; }
  // Why the parse stopped, in the words that follow "Error: ", once it has failed.
  const std::string& failure() const { return failure_; }

  bool null() override { return value(nullptr); }
  bool boolean(bool read) override { return value(read); }
  bool number_integer(number_integer_t read) override { return value(read); }
  bool number_unsigned(number_unsigned_t read) override { return value(read); }
  bool number_float(number_float_t read, const string_t&) override { return value(read); }
  bool string(string_t& read) override { return value(std::move(read)); }
  bool binary(binary_t&) override { return value(json::value_t::binary); }
  bool start_object(std::size_t) override { return open(json::value_t::object); }
  bool start_array(std::size_t) override { return open(json::value_t::array); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    pending_ = nullptr;
    image_pending_ = false;
    if (depth_ == 1 && (name == "status_code" || name == "status_txt" || name == "image")) {
      pending_ = &kept_[name];
      image_pending_ = name == "image";
    } else if (depth_ == 2 && image_open_ && name == "url") {
      pending_ = &kept_["image"]["url"];
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const json::exception& e) override {
    failure_ = "the reply is not valid JSON: " + parser_message(e);
    return false;
  }

 private:
  // Keeps a value where the member it belongs to is pending, and nowhere else.
  bool value(json&& read) {
    if (depth_ == 0) top_type_ = read.type();
    if (pending_ != nullptr) *pending_ = std::move(read);
    pending_ = nullptr;
    return true;
  }

  // Enters an array or object, or refuses one nested too deep.
  bool open(json::value_t type) {
    if (depth_ == max_depth) {
      failure_ = "the reply nests deeper than " + std::to_string(max_depth) + " levels";
      return false;
    }
    if (depth_ == 0 && type == json::value_t::object) kept_ = json::object();
    if (depth_ == 1) image_open_ = image_pending_ && type == json::value_t::object;
    value(type);
    ++depth_;
    return true;
  }

  // Leaves an array or object.
  bool close() {
    if (--depth_ == 1) image_open_ = false;
    return true;
  }

  json kept_;
  json::value_t top_type_ = json::value_t::discarded;
  json* pending_ = nullptr;     // where the next value goes, if anywhere
  bool image_pending_ = false;  // the next value is the top-level "image"
  bool image_open_ = false;     // inside the top-level "image" object
  std::size_t depth_ = 0;
  std::string failure_;
};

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
    return error_text("the reply's \"image\" is " + std::string(image->type_name()) +
                      ", not an object");
  }
  const json* image_link = image != nullptr ? member(*image, "url") : nullptr;
  if (image_link == nullptr || !image_link->is_string()) {
    return error_text("the service reported success but sent no usable link");
  }
  return image_link->get<std::string>();
}

// The result of a reply whose status_code is anything but 200.
std::string refusal_from(const json& response_data) {
  const json* status_txt = member(response_data, "status_txt");
  if (status_txt == nullptr) return error_text(unknown_error);
  if (!status_txt->is_string()) {
    return error_text("the reply's \"status_txt\" is " + std::string(status_txt->type_name()) +
                      ", not text");
  }
  return error_text(status_txt->get<std::string>());
}

// The most blank space (JSON's whitespace) a reply may hold in one run, and the longest
// text it may hold. The JSON parser keeps a blank run before a token and, on an error,
// quotes all of it escaped several times over; it holds a text twice while reading it.
// Real replies come nowhere near either.
constexpr std::size_t max_blank_run = 64 * 1024;
constexpr std::size_t max_text = 128 * 1024;

// What in text is beyond reason for a reply, in plain words, or empty.
std::string unreasonable_part(std::string_view text) {
  std::size_t blank_run = 0;
  std::size_t text_length = 0;
  bool in_text = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_text) {
      if (++text_length > max_text) {
        return "the reply holds a text longer than " + std::to_string(max_text / 1024) + " KiB" +
               std::string(beyond_any_real_reply);
      }
      in_text = escaped || c != '"';
      escaped = !escaped && c == '\\';
      continue;
    }
    blank_run = (c == ' ' || c == '\n' || c == '\r' || c == '\t') ? blank_run + 1 : 0;
    if (blank_run > max_blank_run) {
      return "the reply holds more than " + std::to_string(max_blank_run / 1024) +
             " KiB of blank space in a row" + std::string(beyond_any_real_reply);
    }
    if (c == '"') {
      in_text = true;
      text_length = 0;
    }
  }
  return {};
}

// Reads text into reader, unless its blank space alone is beyond reason; false when the
// reply cannot be read, reader or failure then saying why.
bool read_members(std::string_view text, member_reader& reader, std::string& failure) {
  failure = unreasonable_part(text);
  return failure.empty() && json::sax_parse(text, &reader);
}

}  // namespace

std::string interpret_reply(long http_status, std::string_view content_type,
                            std::string_view body) {
  if (http_status != 200) {
    return error_text(status_failure(http_status));
  }
  // A reply in UTF-8 is read in place, with no copy. One in another charset is read once
  // decoded, and so is one that the parser stops in if it holds bytes that are not UTF-8
  // (they become U+FFFD, which may read differently).
  member_reader reader;
  std::string failure;
  const std::string charset = charset_of(content_type);
  const bool in_utf8 = is_utf8_name(charset);
  bool read = in_utf8 && read_members(body, reader, failure);
  if (!read && failure.empty()) {
    const std::string text = decode_to_utf8(body, charset);
    if (!in_utf8 || text != body) {
      reader = member_reader();
      read = read_members(text, reader, failure);
    }
  }
  if (!read) return error_text(failure.empty() ? reader.failure() : failure);
  if (reader.top_type() != json::value_t::object) {
    return error_text("the reply is a JSON " + std::string(json(reader.top_type()).type_name()) +
                      ", not an object");
  }
  const json& response_data = reader.kept();
  const json* status_code = member(response_data, "status_code");
  return is_success_code(status_code) ? link_from(response_data) : refusal_from(response_data);
}

std::string reply_line(long http_status, std::string_view content_type, std::string_view body) {
  return printable_line(interpret_reply(http_status, content_type, body));
}

}  // namespace piclink
