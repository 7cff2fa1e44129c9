#include "http/curl_library.hpp"

#include <curl/curl.h>

#include <cstdlib>

namespace piclink {

bool curl_library::start() {
#ifndef _WIN32  // Windows' TLS, Schannel, writes no key log
  ::unsetenv("SSLKEYLOGFILE");
#endif
  return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

curl_library::~curl_library() {
  if (ready_) curl_global_cleanup();
}

}  // namespace piclink
