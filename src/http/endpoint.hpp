#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/failure.hpp"
#include "http/curl_handles.hpp"

namespace piclink {

// An endpoint address, parsed once: a transfer is handed the parsed form.
struct endpoint {
  url_handle url;
  std::string scheme;  // "http" or "https"

  bool secure() const { return scheme == "https"; }
};

// Parses target, which must be an absolute http or https URL, with an international host
// name in its ASCII form; otherwise says why not.
outcome<endpoint> parse_endpoint(const std::string& target);

// Puts the host name of url in its ASCII form (see ascii_host_name), whether it was written
// in UTF-8 or percent-encoded; gives back why not, naming the address as where does
// ("endpoint address"), when it cannot be a host name, and nothing once it is in ASCII.
std::optional<std::string> convert_host_name(CURLU* url, std::string_view where);

}  // namespace piclink
