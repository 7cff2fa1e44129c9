#pragma once

#include <optional>
#include <string_view>

namespace piclink {

// The status code of an HTTP/1.x reply that starts with its status line
// ("HTTP/1.1 403 Forbidden\r\n..."), or nothing when the bytes do not start with one.
std::optional<long> status_line_code(std::string_view reply);

}  // namespace piclink
