#include "proxy/redact.hpp"

#include "base/ascii.hpp"

namespace piclink {
namespace {

// The characters that end a user name or password early when written as they are.
constexpr std::string_view misread_marks = "@/?#";

// Whether c may stand inside a host name or port, or a word of a message.
bool word_character(char c) {
  return is_ascii_alnum(c) || c == '.' || c == '-' || c == '_' || c == '%' || c == '~';
}

// Whether piece stands in message as a word of its own, not inside a longer one.
bool appears_as_word(std::string_view message, std::string_view piece) {
  for (auto at = message.find(piece); at != std::string_view::npos;
       at = message.find(piece, at + 1)) {
    const auto end = at + piece.size();
    const bool starts = at == 0 || !word_character(message[at - 1]);
    const bool ends = end == message.size() || !word_character(message[end]);
    if (starts && ends) return true;
  }
  return false;
}

// Whether message shows any piece of credentials that libcurl may have taken for a host,
// port or path: the parts between their ":", "@", "/", "?" and "#".
bool shows_a_misread_piece(std::string_view message, std::string_view credentials) {
  std::size_t start = 0;
  while (start <= credentials.size()) {
    auto end = credentials.find_first_of(":@/?#", start);
    if (end == std::string_view::npos) end = credentials.size();
    const auto piece = credentials.substr(start, end - start);
    if (!piece.empty() && appears_as_word(message, piece)) return true;
    start = end + 1;
  }
  return false;
}

// What is said of a setting that cannot be read, by the name of its variable.
std::string unreadable_setting(const proxy_setting& setting, bool misread) {
  std::string said = "the proxy setting in " + setting.name + " cannot be read";
  if (misread) {
    return said +
           ": write any \"@\", \"/\", \"?\" or \"#\" in its user name or password as %40, "
           "%2F, %3F or %23";
  }
  return said + ": it must be [scheme://][user:password@]host[:port]";
}

}  // namespace

std::string_view proxy_credentials(std::string_view setting) {
  const auto scheme_end = setting.find("://");
  const std::size_t start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const auto at = setting.rfind('@');
  if (at == std::string_view::npos || at < start) return {};
  return setting.substr(start, at - start);
}

std::string without_address_credentials(std::string_view address) {
  const std::string_view credentials = proxy_credentials(address);
  if (credentials.empty()) return std::string(address);
  const auto start = static_cast<std::size_t>(credentials.data() - address.data());
  return std::string(address.substr(0, start)) + "***" +
         std::string(address.substr(start + credentials.size()));
}

std::string without_proxy_credentials(std::string message,
                                      const std::vector<proxy_setting>& settings) {
  for (const proxy_setting& setting : settings) {
    const std::string_view credentials = proxy_credentials(setting.value);
    if (credentials.empty()) continue;
    const bool misread = credentials.find_first_of(misread_marks) != std::string_view::npos;
    if (message.find(setting.value) != std::string::npos ||
        (misread && shows_a_misread_piece(message, credentials))) {
      return unreadable_setting(setting, misread);
    }
  }
  for (const proxy_setting& setting : settings) {
    const std::string_view credentials = proxy_credentials(setting.value);
    if (credentials.empty()) continue;
    for (auto found = message.find(credentials); found != std::string::npos;
         found = message.find(credentials, found + 3)) {
      message.replace(found, credentials.size(), "***");
    }
  }
  return message;
}

}  // namespace piclink
