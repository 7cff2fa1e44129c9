/*
 * Builds a failure's line in two steps, prefix first and escaping last, so that the escaping
 * covers the description too.
 */
#include "reply/result_line.hpp"

#include "text/escape.hpp"

namespace piclink {

std::string error_text(std::string_view description) {
  return std::string(error_prefix) + std::string(description);
}

std::string printable_line(std::string_view line) { return escape_controls(line); }

std::string failure_line(std::string_view description) {
  return printable_line(error_text(description));
}

}  // namespace piclink
