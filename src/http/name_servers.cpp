// What the name servers did, seen where piclink is linked with the c-ares that libcurl
// resolves names with (PICLINK_CARES). Elsewhere libcurl resolves names out of piclink's
// sight (the C library's resolver in a thread of libcurl's), and nothing is noted.
#include "http/name_servers.hpp"

#ifdef PICLINK_CARES
#include <ares.h>

#include "http/curl_handles.hpp"
#endif

namespace piclink {
#ifdef PICLINK_CARES
namespace {

// Notes what a name server did for a query: called by c-ares whenever one answers a query,
// or fails to.
void note_name_server(const char*, ares_bool_t answered, int, void* context) {
  auto& replies = *static_cast<name_server_replies*>(context);
  (answered ? replies.answered : replies.silent) = true;
}

// Starts a lookup: forgets what the last one noted and watches the name servers of the
// handle's c-ares channel (libcurl's resolver state).
int start_lookup(void* resolver, void*, void* context) {
  auto& replies = *static_cast<name_server_replies*>(context);
  replies = {};
  if (resolver != nullptr) {
    ares_set_server_state_callback(static_cast<ares_channel_t*>(resolver), note_name_server,
                                   context);
  }
  return 0;
}

// Whether libcurl resolves names with the c-ares that piclink is linked with: only then is
// its resolver state a channel that piclink may use.
bool resolves_with_our_cares() {
  int linked = 0;
  ares_version(&linked);
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info->ares != nullptr && info->ares_num == linked;
}

}  // namespace
#endif

void watch_name_servers([[maybe_unused]] CURL* handle,
                        [[maybe_unused]] name_server_replies& replies) {
#ifdef PICLINK_CARES
  static const bool ours = resolves_with_our_cares();
  if (!ours) return;
  set_option(handle, CURLOPT_RESOLVER_START_FUNCTION, start_lookup);
  set_option(handle, CURLOPT_RESOLVER_START_DATA, static_cast<void*>(&replies));
#endif
}

}  // namespace piclink
