#pragma once
// How an upload follows its redirects, hop by hop: each hop is a request of its own, to an
// address that is resolved here and then given the endpoint's own treatment.

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "base/failure.hpp"
#include "http/curl_handles.hpp"
#include "http/endpoint.hpp"

namespace piclink {

// Whether a reply with status and a Location is a redirect that is followed: 301, 302, 303,
// 307 and 308, the statuses that browsers follow.
bool follows_redirect(long status);

// The address that reference (a Location's value) names, resolved against base as RFC
// 3986 §5.2.2 has it, without its fragment, which is never sent: an empty reference or a
// bare fragment names base itself. Spaces and bytes beyond ASCII in its path and query are
// percent-encoded, as libcurl does with a Location. Fails, in libcurl's words, when
// reference cannot be read as an address.
outcome<url_handle> resolve_reference(CURLU* base, std::string_view reference);

// The redirects of one upload, from its endpoint to the address that gives the answer.
// The endpoint's user name and password go along to its own scheme, host and port alone;
// a target that names its own keeps them.
class redirect_chain {
 public:
  // A chain that starts at first and follows at most max_redirects redirects.
  redirect_chain(endpoint first, long max_redirects);

  // The address the next request goes to.
  const endpoint& current() const { return current_; }

  // Whether the next request is the POST with the body: a 301, 302 or 303 turns it into a
  // GET without one for the rest of the chain, as libcurl and browsers do; 307 and 308 keep
  // it.
  bool posts() const { return posts_; }

  // Takes the status of the reply to the current request and its Location (empty for
  // none; a Location of blanks alone counts as none, as libcurl had it): true when that is
  // a redirect to follow, current() being its target now; false when the reply is the
  // answer, a redirect without a Location included. Fails, in plain
  // words, on one redirect more than the limit, a target that is neither http nor https or
  // that leaves https after an https endpoint, and a target whose host name cannot be one.
  outcome<bool> take(long status, std::string_view location);

 private:
  endpoint current_;
  bool secure_;         // the endpoint is https: no hop may leave it
  std::string origin_;  // the endpoint's scheme, host and port
  std::string user_;    // the endpoint's user name and password, as written, or empty
  std::string password_;
  long max_redirects_;
  long followed_ = 0;
  bool posts_ = true;
};

}  // namespace piclink
