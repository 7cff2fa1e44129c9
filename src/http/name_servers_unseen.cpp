// For builds whose libcurl resolves names out of piclink's sight (the C library's resolver
// in a thread of libcurl's): nothing is noted.
#include "http/name_servers.hpp"

namespace piclink {

void watch_name_servers(CURL*, name_server_replies&) {}

}  // namespace piclink
