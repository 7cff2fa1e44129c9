#include "http/system_proxy.hpp"

#include <map>
#include <string>
#include <utility>

#include "base/c_handle.hpp"
#include "base/windows.hpp"
// After windows.h, which it needs.
#include <winhttp.h>

namespace piclink {
namespace {

// How long fetching a proxy script may wait at each step (resolving the name of its server,
// connecting, sending, receiving): a script that does not come in time is taken as absent,
// and the upload goes direct, as browsers do.
constexpr int script_step_timeout_ms = 5000;

// Owns a WinHTTP handle.
using winhttp_handle = c_handle<void, &WinHttpCloseHandle>;

// Owns a string that WinHTTP allocated for its caller.
using global_text = c_handle<wchar_t, &GlobalFree>;

std::string utf8_of(const global_text& text) { return text ? to_utf8(text.get()) : std::string(); }

// The current user's proxy settings; none where Windows has none to give.
windows_proxy_settings read_settings() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return {};
  const global_text script(config.lpszAutoConfigUrl);
  const global_text proxy(config.lpszProxy);
  const global_text bypass(config.lpszProxyBypass);
  return {.auto_detect = config.fAutoDetect != FALSE,
          .script_address = utf8_of(script),
          .proxy = utf8_of(proxy),
          .bypass = utf8_of(bypass)};
}

// A part of a parsed URL, or empty where it has none.
std::string url_part(CURLU* url, CURLUPart part, unsigned flags) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr) return {};
  return std::string(curl_text(value).get());
}

// Where an upload to address goes, as the rules see it.
proxy_target target_of(const endpoint& address) {
  const std::string port = url_part(address.url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  return {.scheme = address.scheme,
          .host = url_part(address.url.get(), CURLUPART_HOST, 0),
          .port = port.empty() ? 0U : static_cast<unsigned>(std::stoul(port))};
}

}  // namespace

// The settings, read once, and what the run's proxy scripts answered for each question.
struct system_proxy::state {
  windows_proxy_settings settings = read_settings();
  winhttp_handle session;  // made for the first script
  std::map<std::pair<script_source, std::string>, std::optional<std::string>> answers;

  // The answer of the script from source to question, asked once a run.
  std::optional<std::string> answer(script_source source, const std::string& question) {
    const auto key = std::make_pair(source, question);
    if (const auto known = answers.find(key); known != answers.end()) return known->second;
    return answers[key] = run_script(source, question);
  }

  // Has WinHTTP find, fetch and run the script from source for question: its list of
  // proxies, "DIRECT" for none, or nothing when there is no script to run.
  std::optional<std::string> run_script(script_source source, const std::string& question) {
    if (!session) {
      session.reset(WinHttpOpen(L"piclink", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0));
      if (!session) return std::nullopt;
      // The session fetches nothing itself: its time limits are those of the script's fetch.
      WinHttpSetTimeouts(session.get(), script_step_timeout_ms, script_step_timeout_ms,
                         script_step_timeout_ms, script_step_timeout_ms);
    }
    const std::wstring address = to_wide(settings.script_address);
    const std::wstring url = to_wide(question);
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (source == script_source::detected) {
      options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
      options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    } else {
      options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
      options.lpszAutoConfigUrl = address.c_str();
    }
    WINHTTP_PROXY_INFO info{};
    BOOL found = WinHttpGetProxyForUrl(session.get(), url.c_str(), &options, &info);
    if (!found && GetLastError() == ERROR_WINHTTP_LOGIN_FAILURE) {
      // The script's server asks who fetches it: the Windows user, as browsers answer.
      options.fAutoLogonIfChallenged = TRUE;
      found = WinHttpGetProxyForUrl(session.get(), url.c_str(), &options, &info);
    }
    const global_text proxies(info.lpszProxy);
    const global_text exceptions(info.lpszProxyBypass);
    if (!found) return std::nullopt;
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || !proxies) return "DIRECT";
    return utf8_of(proxies);
  }
};

system_proxy::system_proxy() = default;

system_proxy::~system_proxy() = default;

std::optional<proxy_choice> system_proxy::choose(const endpoint& address,
                                                 const std::vector<proxy_setting>& variables) {
  if (proxy_variable_set(variables)) return std::nullopt;
  if (!state_) state_ = std::make_unique<state>();
  const proxy_target target = target_of(address);
  const std::string question = script_question(target);
  return choose_proxy(state_->settings, target, [this, &question](script_source source) {
    return state_->answer(source, question);
  });
}

}  // namespace piclink
