#pragma once
// Signing in to a proxy: how an upload signs in, the schemes that a proxy's 407 reply
// offers, and a refused tunnel in plain words.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "proxy/proxy_variables.hpp"

namespace piclink {

// A sign-in scheme that an upload may start with, before the proxy asks: one learned from
// the proxy's first 407 of the run (see learned_scheme).
enum class proxy_scheme { none, basic, ntlm, negotiate };

// How an upload signs in to its proxy, decided before it starts.
struct proxy_sign_in {
  std::string variable;       // the variable that names the proxy, empty where none does
  std::string credentials;    // the user name and password in it, as written; empty if none
  bool negotiate = false;     // Negotiate is possible (Windows' SSPI)
  bool windows_user = false;  // without credentials, NTLM and Negotiate sign in as the
                              // Windows user
  // The scheme the first request to the proxy signs in with, or none: then libcurl waits
  // for the proxy's 407 and takes the strongest scheme it offers.
  proxy_scheme first = proxy_scheme::none;

  // Whether libcurl may answer a 407 with a sign-in.
  bool signs_in() const { return !credentials.empty() || windows_user; }
};

// The setting that names the proxy for an endpoint (https when secure), as libcurl picks
// it: https_proxy, then HTTPS_PROXY, for https; http_proxy (lowercase only) for plain http;
// then all_proxy and ALL_PROXY. An empty variable counts as unset. Null where none is set.
const proxy_setting* applicable_proxy(bool secure, const std::vector<proxy_setting>& proxies);

// How an upload to an endpoint (https when secure) signs in to the proxy that proxies
// name: with the credentials of that setting; without them, as the Windows user where
// sspi (libcurl signs in through SSPI) and the proxy is an HTTP one or is not named by a
// variable at all (the system's). Negotiate only with sspi: elsewhere it would need a
// Kerberos ticket rather than the password, and without one libcurl would not fall back
// to NTLM.
proxy_sign_in choose_proxy_sign_in(bool secure, const std::vector<proxy_setting>& proxies,
                                   bool sspi);

// The sign-in schemes that a proxy offered in its latest 407 reply, from the reply header
// lines as they came (status line first). A scheme is kept once (case aside), as a token
// of at most max_name_length characters; the well-known ones (Basic, Digest, NTLM,
// Negotiate, Bearer, Kerberos) are spelt as usual and always kept, others only while
// fewer than max_schemes are. What is not a token (control characters, quotes) is no
// scheme.
class proxy_challenges {
 public:
  // How many schemes beyond the well-known ones are kept.
  static constexpr std::size_t max_schemes = 6;
  // How long a kept name may be; a longer one is cut and ends in "...".
  static constexpr std::size_t max_name_length = 24;

  // Takes the next line of a reply's header block, or several at once, each ended by a
  // line feed.
  void header_lines(std::string_view lines);

  // The schemes offered, in the order offered.
  const std::vector<std::string>& offered() const { return offered_; }
  // Whether more schemes were offered than were kept.
  bool more() const { return more_; }
  // The schemes that the first 407 offered, once its header block has ended, and whether
  // it offered more: an NTLM or Digest sign-in's later 407s carry only its own scheme.
  const std::vector<std::string>& first_offered() const { return first_offered_; }
  bool first_more() const { return first_more_; }
  // Whether a 407's header block has ended.
  bool refused() const { return refused_; }

 private:
  // Takes one header line, without its line feed.
  void header_line(std::string_view line);
  // Takes the schemes of a Proxy-Authenticate value, or of the part on a folded line.
  void challenges(std::string_view value);
  // Keeps a scheme's name as offered, unless it is kept already or there is no room.
  void offer(std::string_view scheme);

  bool in_refusal_ = false;    // the reply being read is a 407
  bool in_challenge_ = false;  // the header being read is Proxy-Authenticate
  std::vector<std::string> offered_;
  bool more_ = false;
  bool refused_ = false;
  std::vector<std::string> first_offered_;
  bool first_more_ = false;
};

// The scheme that later uploads through the same proxy may start with, learned from what
// the proxy's first 407 offered (offered, and whether there were more) to an upload that
// then signed in: the one libcurl took, where it signs in without the 407's nonce (NTLM,
// Negotiate), or Basic where that was all the proxy offered, never Basic beside another
// scheme; none for Digest, which needs the proxy's nonce, and where the sign-in cannot be
// made.
proxy_scheme learned_scheme(const proxy_sign_in& sign_in, const std::vector<std::string>& offered,
                            bool more);

// What a run learned of its proxies' sign-ins: for each proxy (a variable's name, or the
// address the system's settings chose) the scheme to start with. Only schemes are kept,
// never a connection, a nonce or a credential's response.
class learned_proxy_schemes {
 public:
  // The scheme that uploads through proxy start with, none until one is learned.
  proxy_scheme starting(const std::string& proxy) const;
  // Keeps scheme as proxy's; none forgets it.
  void learn(const std::string& proxy, proxy_scheme scheme);

 private:
  std::map<std::string, proxy_scheme> schemes_;
};

// A tunnel that the proxy refused with 407, in plain words: that the sign-in was refused
// or is needed, which schemes the proxy offers, and what to do. It names the variable to
// put credentials in, never any piece of them: a scheme name that shows a piece is left
// out.
std::string describe_proxy_refusal(const proxy_sign_in& sign_in, const proxy_challenges& offers);

}  // namespace piclink
