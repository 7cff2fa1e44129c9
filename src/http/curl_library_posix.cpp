/*
 * Sets libcurl up on POSIX after removing the key-log variable.
 */
#include "http/curl_library.hpp"

#include <curl/curl.h>

#include <cstdlib>

namespace piclink {

bool curl_library::start() {
  ::unsetenv("SSLKEYLOGFILE");
  return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

}  // namespace piclink
