#include "proxy/system_proxy_rules.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "text/wildcard.hpp"

namespace piclink {
namespace {

// What each setting that chooses a proxy is called in failure lines.
constexpr std::string_view manual_origin = "the proxy set in Windows' proxy settings";
constexpr std::string_view detected_origin =
    "the proxy chosen by the script that Windows' automatic proxy detection found";

// The scheme a proxy entry without one is taken to have.
constexpr std::string_view plain_proxy = "http";

// What separates the entries of a manual proxy list, of its exceptions, and the words of a
// proxy script's entry.
constexpr std::string_view list_separators = "; \t\r\n";
constexpr std::string_view exception_separators = "; \t\r\n,";
constexpr std::string_view blanks = " \t\r\n";

bool all_of(std::string_view text, bool (*test)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), test);
}

// The pieces of text between any of separators, empty ones left out.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// A port number between 1 and 65535, or nothing.
std::optional<unsigned> parse_port(std::string_view digits) {
  if (!all_of(digits, is_ascii_digit) || digits.size() > 5) return std::nullopt;
  unsigned port = 0;
  for (const char c : digits) port = port * 10 + static_cast<unsigned>(c - '0');
  if (port == 0 || port > 65535) return std::nullopt;
  return port;
}

// A host of a proxy entry: a name or IPv4 address, or an IPv6 address in brackets.
bool valid_host(std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    return host.find_first_not_of("0123456789abcdefABCDEF:.", 1) == host.size() - 1;
  }
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return is_ascii_alnum(c) || c == '.' || c == '-' || c == '_';
  });
}

// The scheme libcurl takes for a proxy that an entry says speaks scheme, if it can use it:
// "socks" is SOCKS 4, as browsers read it.
std::optional<std::string_view> proxy_scheme(std::string_view scheme) {
  const std::string lower = ascii_lowercase(scheme);
  for (const std::string_view known : {"http", "https", "socks4", "socks4a", "socks5", "socks5h"}) {
    if (lower == known) return known;
  }
  if (lower == "socks") return "socks4";
  return std::nullopt;
}

// The usual port of a proxy that speaks scheme.
unsigned usual_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return 1080;
}

// An entry "[scheme://][user:password@]host[:port][/]" as libcurl takes a proxy, with
// the_scheme where it names none; nothing where it cannot be used. A user name and password
// are dropped: Windows' settings never sign in with them.
std::optional<std::string> proxy_address(std::string_view entry, std::string_view the_scheme) {
  std::string_view scheme = the_scheme;
  if (const auto end = entry.find("://"); end != std::string_view::npos) {
    const auto named = proxy_scheme(entry.substr(0, end));
    if (!named) return std::nullopt;
    scheme = *named;
    entry.remove_prefix(end + 3);
  }
  if (const auto at = entry.rfind('@'); at != std::string_view::npos) entry.remove_prefix(at + 1);
  while (!entry.empty() && entry.back() == '/') entry.remove_suffix(1);
  const auto host_end = entry.starts_with('[') ? entry.find(']') + 1 : entry.find(':');
  const std::string_view host = entry.substr(0, host_end);
  std::optional<unsigned> port = usual_port(scheme);
  if (host_end < entry.size()) {
    if (entry[host_end] != ':') return std::nullopt;
    port = parse_port(entry.substr(host_end + 1));
  }
  if (!port || !valid_host(host)) return std::nullopt;
  return std::string(scheme) + "://" + ascii_lowercase(host) + ":" + std::to_string(*port);
}

// Whether target is this machine itself.
bool is_loopback(const proxy_target& target) {
  const std::string_view host = target.host;
  if (host == "localhost" || host == "[::1]") return true;
  const auto octets = split(host, ".");
  return host.starts_with("127.") && octets.size() == 4 && !host.ends_with('.') &&
         std::all_of(octets.begin(), octets.end(),
                     [](std::string_view octet) { return all_of(octet, is_ascii_digit); });
}

// Whether one exception other than "<local>" matches target.
bool exception_matches(std::string_view exception, const proxy_target& target) {
  if (const auto end = exception.find("://"); end != std::string_view::npos) {
    if (ascii_lowercase(exception.substr(0, end)) != target.scheme) return false;
    exception.remove_prefix(end + 3);
  }
  const auto host_end = exception.starts_with('[') ? exception.find(']') + 1 : exception.rfind(':');
  if (host_end < exception.size()) {
    if (exception[host_end] != ':' || parse_port(exception.substr(host_end + 1)) != target.port) {
      return false;
    }
    exception = exception.substr(0, host_end);
  }
  if (exception.empty()) return false;
  std::string pattern(exception);
  if (pattern.starts_with('.')) pattern.insert(0, 1, '*');
  return wildcard_matches(pattern, target.host);
}

// What a proxy script's keyword says about the proxy that follows it: the scheme libcurl
// takes for it, or nothing for a keyword it cannot use.
std::optional<std::string_view> keyword_scheme(std::string_view keyword) {
  const std::string lower = ascii_lowercase(keyword);
  if (lower == "proxy" || lower == "http") return "http";
  if (lower == "https") return "https";
  if (lower == "socks" || lower == "socks4") return "socks4";
  if (lower == "socks5") return "socks5";
  return std::nullopt;
}

// An entry of WinHTTP's own list for scheme: "host:port" for every scheme, or
// "scheme=host:port" for one.
std::optional<std::string> listed_proxy(std::string_view entry, std::string_view scheme) {
  if (const auto equals = entry.find('='); equals != std::string_view::npos) {
    if (ascii_lowercase(entry.substr(0, equals)) != scheme) return std::nullopt;
    entry.remove_prefix(equals + 1);
  }
  return proxy_address(entry, plain_proxy);
}

// The proxy's host in libcurl's form of it, "scheme://host:port".
std::string_view proxy_host(std::string_view proxy) {
  if (const auto end = proxy.find("://"); end != std::string_view::npos) {
    proxy.remove_prefix(end + 3);
  }
  return proxy.substr(0, proxy.rfind(':'));
}

// A script's address as a failure line shows it: without a user name and password.
std::string shown_address(std::string_view address) {
  const auto start = address.find("://");
  const auto path = address.find('/', start == std::string_view::npos ? 0 : start + 3);
  const auto at = address.substr(0, path).rfind('@');
  if (start == std::string_view::npos || at == std::string_view::npos) return std::string(address);
  return std::string(address.substr(0, start + 3)) + std::string(address.substr(at + 1));
}

}  // namespace

bool proxy_variable_set(const std::vector<proxy_setting>& variables) {
  return std::ranges::any_of(variables, [](const proxy_setting& variable) {
    return !variable.value.empty() &&
           (std::ranges::find(https_proxy_names, variable.name) != https_proxy_names.end() ||
            std::ranges::find(http_proxy_names, variable.name) != http_proxy_names.end());
  });
}

std::string script_question(const proxy_target& target) {
  std::string question = target.scheme + "://";
  question += ascii_lowercase(target.host);
  if (target.port != (target.scheme == "https" ? 443U : 80U)) {
    question += ':';
    question += std::to_string(target.port);
  }
  question += '/';
  return question;
}

proxy_choice choose_proxy(const windows_proxy_settings& settings, const proxy_target& given,
                          const script_runner& run_script) {
  const proxy_target target{given.scheme, ascii_lowercase(given.host), given.port};
  const bool keep_loopback = std::ranges::any_of(
      split(settings.bypass, exception_separators),
      [](std::string_view entry) { return ascii_lowercase(entry) == "<-loopback>"; });
  if (is_loopback(target) && !keep_loopback) return {};
  if (settings.auto_detect) {
    if (const auto answer = run_script(script_source::detected)) {
      return {first_usable_proxy(*answer, target.scheme), std::string(detected_origin)};
    }
  }
  if (!settings.script_address.empty()) {
    if (const auto answer = run_script(script_source::configured)) {
      std::string origin = "the proxy chosen by the script ";
      origin += shown_address(settings.script_address);
      origin += " in Windows' proxy settings";
      return {first_usable_proxy(*answer, target.scheme), std::move(origin)};
    }
  }
  if (settings.proxy.empty() || bypassed(settings.bypass, target)) return {};
  return {manual_proxy(settings.proxy, target.scheme), std::string(manual_origin)};
}

std::string manual_proxy(std::string_view list, std::string_view scheme) {
  std::optional<std::string> own, every, socks;
  for (const std::string_view entry : split(list, list_separators)) {
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (!every) every = proxy_address(entry, plain_proxy);
      continue;
    }
    const std::string key = ascii_lowercase(entry.substr(0, equals));
    const std::string_view value = entry.substr(equals + 1);
    if (key == scheme && !own) own = proxy_address(value, plain_proxy);
    if (key == "socks" && !socks) socks = proxy_address(value, "socks4");
  }
  return own ? *own : every ? *every : socks ? *socks : "";
}

bool bypassed(std::string_view exceptions, const proxy_target& target) {
  for (const std::string_view exception : split(exceptions, exception_separators)) {
    if (ascii_lowercase(exception) == "<local>") {
      if (target.host.find('.') == std::string::npos && !target.host.starts_with('[')) {
        return true;
      }
    } else if (exception_matches(exception, target)) {
      return true;
    }
  }
  return false;
}

std::string first_usable_proxy(std::string_view answer, std::string_view scheme) {
  for (const std::string_view entry : split(answer, ";")) {
    const auto words = split(entry, blanks);
    if (words.empty()) continue;
    // A script's entry starts with a keyword; WinHTTP's list holds addresses alone. A word of
    // letters and digits is a keyword unless it stands alone and is none (a host without a
    // port).
    if (ascii_lowercase(words[0]) == "direct") return {};
    const auto keyword = keyword_scheme(words[0]);
    const bool keyword_shaped =
        is_ascii_letter(words[0][0]) && all_of(words[0], [](char c) { return is_ascii_alnum(c); });
    if (keyword_shaped && (words.size() > 1 || keyword)) {
      if (!keyword || words.size() < 2) continue;
      if (auto proxy = proxy_address(words[1], *keyword)) return std::move(*proxy);
      continue;
    }
    for (const std::string_view word : words) {
      if (ascii_lowercase(word) == "direct") return {};
      if (auto proxy = listed_proxy(word, scheme)) return std::move(*proxy);
    }
  }
  return {};
}

std::string with_proxy_origin(std::string line, const proxy_choice& choice) {
  if (choice.proxy.empty()) return line;
  const std::string lower = ascii_lowercase(line);
  const bool names_proxy = lower.find("proxy") != std::string::npos ||
                           line.find("CONNECT") != std::string::npos ||
                           line.find("SOCKS") != std::string::npos ||
                           lower.find(proxy_host(choice.proxy)) != std::string::npos;
  if (!names_proxy) return line;
  return line + " (" + choice.origin + ")";
}

}  // namespace piclink
