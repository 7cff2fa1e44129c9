#pragma once

#include <string>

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

}  // namespace piclink
