#pragma once
// How Windows' proxy settings route one upload, as text alone: the manual proxy list and its
// exceptions, the order of the settings, and a proxy script's answer. Every platform builds
// and tests these rules; system_proxy_win32.cpp reads the settings and runs the scripts.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proxy/proxy_variables.hpp"

namespace piclink {

// Whether variables set a proxy for libcurl: any of http_proxy, https_proxy, HTTPS_PROXY,
// all_proxy and ALL_PROXY that is not empty (libcurl never reads HTTP_PROXY, and no_proxy
// names no proxy). Where one is, the variables decide alone and the system's settings are
// not read.
bool proxy_variable_set(const std::vector<proxy_setting>& variables);

// Where an upload goes, as the rules see it: the endpoint's scheme ("http" or "https"), its
// host as in its URL (an IPv6 address in brackets; letters in either case) and its port.
struct proxy_target {
  std::string scheme;
  std::string host;
  unsigned port = 0;
};

// The current user's proxy settings, as Windows keeps them.
struct windows_proxy_settings {
  bool auto_detect = false;    // "Automatically detect settings": a script found by WPAD
  std::string script_address;  // "Use setup script": the address of a PAC script
  std::string proxy;           // the manual proxy: "host:port", or "http=host:port;https=..."
  std::string bypass;          // the manual proxy's exceptions: "*.corp.example;<local>"
};

// Where one upload goes, and which setting sent it there.
struct proxy_choice {
  // The proxy as libcurl takes it, "http://host:port"; empty: straight to the service.
  std::string proxy;
  // Which setting chose the proxy, in words, for failure lines: "the proxy set in Windows'
  // proxy settings", say.
  std::string origin;
};

// Where a proxy script comes from.
enum class script_source { detected, configured };

// Runs the proxy script from source for the upload under way: the script's answer, such as
// "PROXY a:1; DIRECT" or WinHTTP's "a:1;b:2", or nothing when the script cannot be found,
// fetched or run.
using script_runner = std::function<std::optional<std::string>(script_source)>;

// The address a proxy script is asked about for an upload to target: its scheme, host (in
// lowercase) and port alone, "https://images.example/", never the path and query that the
// key may be in; the port only where it is not the scheme's usual one.
std::string script_question(const proxy_target& target);

// Where settings send an upload to target, in the order browsers follow: this machine itself
// (localhost, 127.0.0.0/8, [::1]) directly, unless the exceptions hold "<-loopback>"; else
// as the detected script says, where auto_detect is on and one is found; else as the
// configured script says; else through the manual proxy unless its exceptions name target;
// else directly. A script that cannot be found, fetched or run counts as absent.
proxy_choice choose_proxy(const windows_proxy_settings& settings, const proxy_target& target,
                          const script_runner& run_script);

// The proxy that a manual proxy list names for scheme, as libcurl takes it, or empty for none.
// Entries are separated by ';' or blanks: "scheme=host:port" for one scheme, "host:port" for
// every scheme without an entry of its own, "socks=host:port" (SOCKS 4) for any scheme left.
// A host may carry the proxy's own scheme ("https://host:port"); an entry without a port
// takes that scheme's usual one.
std::string manual_proxy(std::string_view list, std::string_view scheme);

// Whether the manual proxy's exceptions send target past it: entries separated by ';' (or
// blanks or commas) that match its host as Windows' file patterns match names ("*.corp",
// "10.*"; a leading "." stands for "*."), with an optional "scheme://" and ":port" that must
// match too; "<local>" matches every host name without a dot.
bool bypassed(std::string_view exceptions, const proxy_target& target);

// The first usable entry of a proxy script's answer for scheme, as libcurl takes it, or empty
// for none (an entry "DIRECT", or no usable entry at all). Reads a script's own form
// ("PROXY a:1; HTTPS b:2; SOCKS5 c:3; DIRECT") and WinHTTP's ("a:1;b:2", "a:1 b:2").
std::string first_usable_proxy(std::string_view answer, std::string_view scheme);

// A failure line of an upload that went through a proxy the system's settings chose: where
// the line names a proxy (or libcurl's CONNECT or SOCKS handshake with it), it ends by
// saying which setting chose that proxy.
std::string with_proxy_origin(std::string line, const proxy_choice& choice);

}  // namespace piclink
