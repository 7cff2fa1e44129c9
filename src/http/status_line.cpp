/*
 * Checks the version, the character after the code, the digits and the range in turn.
 */
#include "http/status_line.hpp"

namespace piclink {

std::optional<long> status_line_code(std::string_view reply) {
  if (!reply.starts_with("HTTP/1.0 ") && !reply.starts_with("HTTP/1.1 ")) return std::nullopt;
  const std::string_view rest = reply.substr(9);
  // Needs that fourth character, so a code cut off after three digits gives nothing.
  if (rest.size() < 4 || (rest[3] != ' ' && rest[3] != '\r')) return std::nullopt;
  long code = 0;
  for (const char digit : rest.substr(0, 3)) {
    if (digit < '0' || digit > '9') return std::nullopt;
    code = code * 10 + (digit - '0');
  }
  if (code < 100) return std::nullopt;
  return code;
}

}  // namespace piclink
