#include "proxy/proxy_sign_in.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>

#include "base/ascii.hpp"
#include "base/join.hpp"
#include "proxy/redact.hpp"

namespace piclink {
namespace {

// HTTP's blanks, which may stand around the parts of a header's value.
constexpr std::string_view blanks = " \t";

// Whether c may stand in an HTTP token, such as a sign-in scheme's name.
bool token_character(char c) {
  return is_ascii_alnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The schemes that sign in with a password everywhere, as they are usually spelt.
constexpr std::array<std::string_view, 3> password_schemes = {"Digest", "NTLM", "Basic"};
// The scheme that signs in only where the sign-in allows it (SSPI's).
constexpr std::string_view negotiate = "Negotiate";
// The schemes a line spells as usual, however the proxy wrote them.
constexpr std::array<std::string_view, 6> known_schemes = {"Basic",     "Digest", "NTLM",
                                                           "Negotiate", "Bearer", "Kerberos"};

// Whether a setting names an HTTP proxy (http:// or https://, or no scheme at all), as
// opposed to a SOCKS one.
bool http_proxy(const proxy_setting& setting) {
  const auto end = setting.value.find("://");
  if (end == std::string::npos) return true;
  const std::string_view scheme = std::string_view(setting.value).substr(0, end);
  return ascii_equal_folded(scheme, "http") || ascii_equal_folded(scheme, "https");
}

// text with each %XX written as the byte it stands for, as the proxy receives it.
std::string percent_decoded(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      decoded += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// Whether a scheme name that a proxy sent shows any piece of credentials ("user:password",
// percent-encoded): the user name or password within it, or it within either.
bool shows_credentials(std::string_view name, std::string_view credentials) {
  const auto colon = credentials.find(':');
  const std::string user = percent_decoded(credentials.substr(0, colon));
  const std::string password = colon == std::string_view::npos
                                   ? std::string()
                                   : percent_decoded(credentials.substr(colon + 1));
  for (const std::string& piece : {user, password}) {
    if (piece.empty()) continue;
    if (ascii_equal_folded(name, piece) ||
        (piece.size() >= 3 && ascii_contains_folded(name, piece)) ||
        (name.size() >= 3 && ascii_contains_folded(piece, name))) {
      return true;
    }
  }
  return false;
}

// The schemes offered as a list for a line: "NTLM, Basic", "and others" after the last
// kept where there were more.
std::string scheme_list(const std::vector<std::string>& names, bool more) {
  std::string list = join(names, ", ");
  if (more) list += " and others";
  return list;
}

}  // namespace

const proxy_setting* applicable_proxy(bool secure, const std::vector<proxy_setting>& proxies) {
  const auto names = secure ? std::span<const std::string_view>(https_proxy_names)
                            : std::span<const std::string_view>(http_proxy_names);
  for (const std::string_view name : names) {
    const auto found =
        std::find_if(proxies.begin(), proxies.end(), [&](const proxy_setting& setting) {
          return setting.name == name && !setting.value.empty();
        });
    if (found != proxies.end()) return &*found;
  }
  return nullptr;
}

proxy_sign_in choose_proxy_sign_in(bool secure, const std::vector<proxy_setting>& proxies,
                                   bool sspi) {
  proxy_sign_in sign_in;
  sign_in.negotiate = sspi;
  const proxy_setting* setting = applicable_proxy(secure, proxies);
  if (setting != nullptr) {
    sign_in.variable = setting->name;
    sign_in.credentials = proxy_credentials(setting->value);
  }
  sign_in.windows_user =
      sspi && sign_in.credentials.empty() && (setting == nullptr || http_proxy(*setting));
  return sign_in;
}

void proxy_challenges::header_lines(std::string_view lines) {
  while (!lines.empty()) {
    const auto end = lines.find('\n');
    header_line(lines.substr(0, end));
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
  }
}

void proxy_challenges::header_line(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.empty()) {  // the end of the block
    if (in_refusal_ && !refused_) {
      refused_ = true;
      first_offered_ = offered_;
      first_more_ = more_;
    }
    in_refusal_ = in_challenge_ = false;
    return;
  }
  if (line.starts_with("HTTP/")) {
    const auto space = line.find(' ');
    in_refusal_ = space != std::string_view::npos && line.substr(space + 1).starts_with("407");
    in_challenge_ = false;
    if (in_refusal_) {
      offered_.clear();
      more_ = false;
    }
    return;
  }
  if (!in_refusal_) return;
  if (blanks.find(line.front()) != std::string_view::npos) {  // a folded header goes on
    if (in_challenge_) challenges(line);
    return;
  }
  const auto colon = line.find(':');
  in_challenge_ = colon != std::string_view::npos &&
                  ascii_equal_folded(line.substr(0, colon), "Proxy-Authenticate");
  if (in_challenge_) challenges(line.substr(colon + 1));
}

// The value is a list of challenges, each a scheme and what it needs, the latter as a
// token68 or as name=value parameters, all separated by commas: an item that begins with a
// token not followed by "=" begins a challenge.
void proxy_challenges::challenges(std::string_view value) {
  std::size_t at = 0;
  while (at < value.size()) {
    // One item: up to the next comma outside a quoted string.
    std::size_t end = at;
    for (bool quoted = false; end < value.size() && (quoted || value[end] != ','); ++end) {
      if (value[end] == '"') quoted = !quoted;
      if (quoted && value[end] == '\\' && end + 1 < value.size()) ++end;
    }
    std::string_view item = value.substr(at, end - at);
    at = end + 1;
    const auto start = item.find_first_not_of(blanks);
    if (start == std::string_view::npos) continue;
    item.remove_prefix(start);
    const auto name_end =
        std::find_if_not(item.begin(), item.end(), token_character) - item.begin();
    if (name_end == 0) continue;
    const std::string_view rest = item.substr(static_cast<std::size_t>(name_end));
    const auto after_blanks = rest.find_first_not_of(blanks);
    const bool is_scheme =
        rest.empty() || (blanks.find(rest.front()) != std::string_view::npos &&
                         (after_blanks == std::string_view::npos || rest[after_blanks] != '='));
    if (is_scheme) offer(item.substr(0, static_cast<std::size_t>(name_end)));
  }
}

void proxy_challenges::offer(std::string_view scheme) {
  std::string name(scheme.substr(0, max_name_length));
  if (scheme.size() > max_name_length) name += "...";
  const auto known =
      std::find_if(known_schemes.begin(), known_schemes.end(),
                   [&](std::string_view usual) { return ascii_equal_folded(name, usual); });
  if (known != known_schemes.end()) name = *known;
  if (std::any_of(offered_.begin(), offered_.end(),
                  [&](const std::string& kept) { return ascii_equal_folded(kept, name); })) {
    return;
  }
  if (known == known_schemes.end() && offered_.size() >= max_schemes) {
    more_ = true;
    return;
  }
  offered_.push_back(std::move(name));
}

proxy_scheme learned_scheme(const proxy_sign_in& sign_in, const std::vector<std::string>& offered,
                            bool more) {
  const auto offers = [&](std::string_view scheme) {
    return std::find(offered.begin(), offered.end(), scheme) != offered.end();
  };
  const bool password = !sign_in.credentials.empty();
  // libcurl's order among the schemes it may take: Negotiate, Digest, NTLM, Basic.
  if (sign_in.negotiate && (password || sign_in.windows_user) && offers(negotiate)) {
    return proxy_scheme::negotiate;
  }
  if (password && offers("Digest")) return proxy_scheme::none;
  if ((password || sign_in.windows_user) && offers("NTLM")) return proxy_scheme::ntlm;
  if (password && !more && offered.size() == 1 && offers("Basic")) return proxy_scheme::basic;
  return proxy_scheme::none;
}

proxy_scheme learned_proxy_schemes::starting(const std::string& proxy) const {
  const auto found = schemes_.find(proxy);
  return found == schemes_.end() ? proxy_scheme::none : found->second;
}

void learned_proxy_schemes::learn(const std::string& proxy, proxy_scheme scheme) {
  if (scheme == proxy_scheme::none) {
    schemes_.erase(proxy);
  } else {
    schemes_[proxy] = scheme;
  }
}

std::string describe_proxy_refusal(const proxy_sign_in& sign_in, const proxy_challenges& offers) {
  const std::vector<std::string>& offered = offers.offered();
  const auto offers_any = [&](std::string_view scheme) {
    return std::find(offered.begin(), offered.end(), scheme) != offered.end();
  };
  const bool password_scheme =
      std::any_of(password_schemes.begin(), password_schemes.end(), offers_any);
  const bool usable_negotiate = sign_in.negotiate && offers_any(negotiate);
  const std::string variable = sign_in.variable.empty() ? "https_proxy" : sign_in.variable;

  std::vector<std::string> shown;
  std::copy_if(
      offered.begin(), offered.end(), std::back_inserter(shown),
      [&](const std::string& name) { return !shows_credentials(name, sign_in.credentials); });
  const std::string list = scheme_list(shown, offers.more());
  const std::string listed = list.empty() ? "" : " (it offers " + list + ")";

  if (!password_scheme && !usable_negotiate) {
    if (offers_any(negotiate)) {
      return "the proxy offers only Negotiate sign-in, which piclink does only on Windows; go "
             "through a local proxy that signs in for you, or have NTLM enabled on the proxy "
             "and put your user name and password in " +
             variable;
    }
    if (offered.empty()) return "the proxy asks for a sign-in but offers no scheme for it";
    return "the proxy asks for a sign-in that piclink cannot do" + listed;
  }
  if (!sign_in.credentials.empty()) {
    return "the proxy refused the sign-in" + listed + "; check the user name and password in " +
           variable;
  }
  if (sign_in.windows_user && (usable_negotiate || offers_any("NTLM"))) {
    return "the proxy refused the sign-in as the Windows user" + listed +
           "; to sign in as another user, put the user name and password in " + variable;
  }
  return "the proxy asks for a sign-in" + listed + "; put your user name and password in " +
         variable + " (http://user:password@host:port)";
}

}  // namespace piclink
