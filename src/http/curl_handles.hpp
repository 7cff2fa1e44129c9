#pragma once
// Owners of libcurl's handles.

#include <curl/curl.h>

#include <memory>
#include <stdexcept>

namespace piclink {

// Owns a transfer handle.
struct easy_cleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using easy_handle = std::unique_ptr<CURL, easy_cleanup>;

// Owns a list of request headers.
struct slist_cleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using header_list = std::unique_ptr<curl_slist, slist_cleanup>;

// Owns a parsed URL.
struct url_cleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using url_handle = std::unique_ptr<CURLU, url_cleanup>;

// Owns a multi handle, in which transfers run.
struct multi_cleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using multi_handle = std::unique_ptr<CURLM, multi_cleanup>;

// Sets an option, turning the rare refusal into an exception: it means a broken libcurl.
template <typename Value>
void set_option(CURL* handle, CURLoption option, Value value) {
  if (curl_easy_setopt(handle, option, value) != CURLE_OK) {
    throw std::runtime_error("libcurl refused an option");
  }
}

}  // namespace piclink
