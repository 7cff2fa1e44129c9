#pragma once

#include <string>
#include <string_view>

namespace piclink {

// Turns the service's final reply into the result line: the image's link exactly as the
// service sent it, or a line that starts with "Error: ". Control characters are not yet
// escaped.
std::string interpret_reply(long http_status, std::string_view content_type, std::string_view body);

// The result line for the service's final reply as it is printed: interpret_reply with
// every control character escaped, so it is always exactly one line.
std::string reply_line(long http_status, std::string_view content_type, std::string_view body);

}  // namespace piclink
