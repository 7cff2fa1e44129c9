#pragma once
// The result line printed for each path.

#include <string>
#include <string_view>

namespace piclink {

// The start of every result line that reports a failure.
inline constexpr std::string_view error_prefix = "Error: ";

// The result line for a failure described in plain words: "Error: " and the description,
// control characters not yet escaped.
std::string error_text(std::string_view description);

// A result line as it is printed: every control character escaped (see escape_controls),
// so that it is always exactly one line.
std::string printable_line(std::string_view line);

// The printed result line for a failure described in plain words.
std::string failure_line(std::string_view description);

}  // namespace piclink
