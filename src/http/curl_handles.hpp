#pragma once
// Owners of libcurl's handles.

#include <curl/curl.h>

#include <stdexcept>

#include "base/c_handle.hpp"

namespace piclink {

// Owns a transfer handle.
using easy_handle = c_handle<CURL, &curl_easy_cleanup>;

// Owns a list of request headers.
using header_list = c_handle<curl_slist, &curl_slist_free_all>;

// Owns a parsed URL.
using url_handle = c_handle<CURLU, &curl_url_cleanup>;

// Owns a multi handle, in which transfers run.
using multi_handle = c_handle<CURLM, &curl_multi_cleanup>;

// Owns a string that libcurl allocated for its caller.
using curl_text = c_handle<char, &curl_free>;

// Sets an option, turning the rare refusal into an exception: it means a broken libcurl.
template <typename Value>
void set_option(CURL* handle, CURLoption option, Value value) {
  if (curl_easy_setopt(handle, option, value) != CURLE_OK) {
    throw std::runtime_error("libcurl refused an option");
  }
}

}  // namespace piclink
