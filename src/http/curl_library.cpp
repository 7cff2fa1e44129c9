/*
 * Undoes libcurl's global set-up, but only if start() succeeded.
 */
#include "http/curl_library.hpp"

#include <curl/curl.h>

namespace piclink {

curl_library::~curl_library() {
  if (ready_) curl_global_cleanup();
}

}  // namespace piclink
