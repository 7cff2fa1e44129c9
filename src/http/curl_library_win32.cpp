#include "http/curl_library.hpp"

#include <curl/curl.h>

namespace piclink {

// Windows' TLS, Schannel, writes no key log: there is nothing to clear.
bool curl_library::start() { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }

}  // namespace piclink
