#include "http/endpoint.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "base/text_bytes.hpp"
#include "idna/host_name.hpp"

namespace piclink {

outcome<endpoint> parse_endpoint(const std::string& target) {
  url_handle url(curl_url());
  if (!url) throw std::bad_alloc();
  if (const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, target.c_str(), 0)) {
    return failed(std::string("invalid endpoint address: ") + curl_url_strerror(code));
  }
  // A parsed address always has a scheme: only a failed allocation leaves it without.
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || scheme == nullptr) {
    throw std::bad_alloc();
  }
  std::string name(curl_text(scheme).get());
  if (name != "http" && name != "https") {
    return failed("unsupported scheme \"" + name + "\" in endpoint address: use http or https");
  }
  if (auto refused = convert_host_name(url.get(), "endpoint address")) {
    return failed(std::move(*refused));
  }
  return endpoint{std::move(url), std::move(name)};
}

// An international host name goes to libcurl in its ASCII form: libcurl's own conversion
// depends on the locale, or is not built in at all. libcurl's parser has already decoded
// a percent-encoded name.
std::optional<std::string> convert_host_name(CURLU* url, std::string_view where) {
  char* host = nullptr;
  if (curl_url_get(url, CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) return {};
  const std::string given(curl_text(host).get());
  if (std::none_of(given.begin(), given.end(), [](char c) { return !is_ascii(c); })) return {};
  auto ascii = ascii_host_name(given, where);
  if (!ascii) return std::move(ascii.error().message);
  if (curl_url_set(url, CURLUPART_HOST, ascii->c_str(), 0) != CURLUE_OK) {
    return "invalid host name in " + std::string(where) + ": " + given +
           ": its ASCII form is not a host name";
  }
  return {};
}

}  // namespace piclink
