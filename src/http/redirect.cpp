#include "http/redirect.hpp"

#include <new>
#include <optional>
#include <utility>

#include "base/ascii.hpp"
#include "base/messages.hpp"

namespace piclink {
namespace {

// A part of url, or nothing where it has none.
std::optional<std::string> part_of(CURLU* url, CURLUPart part, unsigned int flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr) return {};
  return std::string(curl_text(value).get());
}

// Sets a part of url, or takes it away with a null value; only a failed allocation fails.
void set_part(CURLU* url, CURLUPart part, const char* value) {
  const CURLUcode code = curl_url_set(url, part, value, 0);
  if (code != CURLUE_OK && value == nullptr) return;  // there was none to take away
  if (code != CURLUE_OK) throw std::bad_alloc();
}

// The scheme, host (in ASCII, any case) and port of url: what decides whether credentials
// may go along to it.
std::string origin_of(CURLU* url) {
  return part_of(url, CURLUPART_SCHEME).value_or("") + "://" +
         ascii_lowercase(part_of(url, CURLUPART_HOST).value_or("")) + ":" +
         part_of(url, CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
}

// A copy of a parsed address.
url_handle copy_of(CURLU* url) {
  url_handle copy(curl_url_dup(url));
  if (!copy) throw std::bad_alloc();
  return copy;
}

}  // namespace

bool follows_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

outcome<url_handle> resolve_reference(CURLU* base, std::string_view reference) {
  url_handle target = copy_of(base);
  // libcurl takes an empty reference or a bare fragment for the base's directory, which
  // would drop the path's last segment and the query, and with it the key.
  if (!reference.empty() && !reference.starts_with('#')) {
    const std::string text(reference);
    const CURLUcode code = curl_url_set(target.get(), CURLUPART_URL, text.c_str(),
                                        CURLU_URLENCODE | CURLU_NON_SUPPORT_SCHEME);
    if (code == CURLUE_OUT_OF_MEMORY) throw std::bad_alloc();
    if (code != CURLUE_OK) {
      return failed(std::string("cannot follow a redirect: its address cannot be read: ") +
                    curl_url_strerror(code));
    }
  }
  set_part(target.get(), CURLUPART_FRAGMENT, nullptr);
  return target;
}

redirect_chain::redirect_chain(endpoint first, long max_redirects)
    : current_(std::move(first)),
      secure_(current_.secure()),
      origin_(origin_of(current_.url.get())),
      user_(part_of(current_.url.get(), CURLUPART_USER).value_or("")),
      password_(part_of(current_.url.get(), CURLUPART_PASSWORD).value_or("")),
      max_redirects_(max_redirects) {}

outcome<bool> redirect_chain::take(long status, std::string_view location) {
  // libcurl leaves a CR in a Location that is empty.
  const auto start = location.find_first_not_of(" \t\r\n");
  location = start == std::string_view::npos
                 ? std::string_view()
                 : location.substr(start, location.find_last_not_of(" \t\r\n") - start + 1);
  if (!follows_redirect(status) || location.empty()) return false;
  if (followed_ >= max_redirects_) {
    return failed("Maximum (" + std::to_string(max_redirects_) + ") redirects followed");
  }
  PICLINK_TRY_LET(target, resolve_reference(current_.url.get(), location));
  const std::string scheme = ascii_lowercase(part_of(target->get(), CURLUPART_SCHEME).value_or(""));
  // Once the user asked for TLS, the file never travels in the clear.
  if (secure_ && scheme != "https") return failed(std::string(left_https));
  if (scheme != "http" && scheme != "https") {
    return failed("refused a redirect to an address that is neither http nor https");
  }
  if (auto refused = convert_host_name(target->get(), "a redirect's address")) {
    return failed(std::move(*refused));
  }
  // The endpoint's credentials go along only to where they were meant for; a target that
  // names its own keeps those.
  if (!part_of(target->get(), CURLUPART_USER) && !user_.empty() &&
      origin_of(target->get()) == origin_) {
    set_part(target->get(), CURLUPART_USER, user_.c_str());
    if (!password_.empty()) set_part(target->get(), CURLUPART_PASSWORD, password_.c_str());
  }
  current_ = endpoint{std::move(*target), scheme};
  ++followed_;
  if (status == 301 || status == 302 || status == 303) posts_ = false;
  return true;
}

}  // namespace piclink
