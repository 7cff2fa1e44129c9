#pragma once
// What the name servers did for a transfer's lookups, where piclink can see it: libcurl's
// own message says only that a name could not be resolved.

#include <curl/curl.h>

namespace piclink {

// What the name servers did for the lookups of one transfer, as far as it was seen.
struct name_server_replies {
  bool answered = false;  // one answered a query, with addresses or without
  bool silent = false;    // one left a query unanswered, or refused it or failed on it
};

// Has each lookup of handle note in replies what the name servers do for it (forgetting
// what the lookup before noted), where libcurl resolves names with the c-ares that piclink
// is built with (the static release builds); elsewhere nothing is ever noted. replies must
// outlive handle, whose resolver keeps a pointer to it.
void watch_name_servers(CURL* handle, name_server_replies& replies);

}  // namespace piclink
