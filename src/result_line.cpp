/*
 * Words the failures and builds the lines that report them: the functions for statuses, addresses
 * and files return a bare description, and failure_line puts the prefix before one and escapes the
 * whole.
 */
#include "result_line.hpp"

#include "escape.hpp"

namespace piclink {

std::string status_failure(long status) {
  return std::string(status_failure_prefix) + std::to_string(status);
}

std::string not_a_web_address(std::string_view url) {
  return "the endpoint address must begin with http:// or https://: " + std::string(url);
}

// Control characters in path stay as they are here; failure_line escapes them later.
std::string cannot_open(std::string_view path, std::string_view reason) {
  return "cannot open " + std::string(path) + ": " + std::string(reason);
}

std::string cannot_read(std::string_view path, std::string_view reason) {
  return "cannot read " + std::string(path) + ": " + std::string(reason);
}

std::string error_text(std::string_view description) {
  return std::string(error_prefix) + std::string(description);
}

std::string printable_line(std::string_view line) { return escape_controls(line); }

std::string failure_line(std::string_view description) {
  return printable_line(error_text(description));
}

}  // namespace piclink
