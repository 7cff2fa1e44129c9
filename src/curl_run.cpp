#include "curl_run.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "text_bytes.hpp"

namespace piclink {
namespace {

// Whether libcurl's TLS library verifies against PEM files (OpenSSL and its kin), rather
// than against the operating system's own store (Schannel, Secure Transport).
bool verifies_with_pem_files() {
  const char* tls = curl_version_info(CURLVERSION_NOW)->ssl_version;
  const std::string_view name = tls != nullptr ? tls : "";
  return !name.starts_with("Schannel") && !name.starts_with("SecureTransport");
}

// Whether a regular file (or a link to one) is at path.
bool is_file(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

// Whether path is a directory holding certificates named by subject hash, such as
// "9d04f354.0": without those names a directory is of no use for verification.
bool is_hashed_directory(const std::string& path) {
  std::error_code failed;
  for (std::filesystem::directory_iterator entry(path, failed), end; !failed && entry != end;
       entry.increment(failed)) {
    const std::string name = entry->path().filename().string();
    const auto dot = name.find('.');
    if (dot == 8 && name.size() > 9 && name.find_first_not_of(lower_hex_digits) == dot &&
        name.find_first_not_of("0123456789", dot + 1) == std::string::npos) {
      return true;
    }
  }
  return false;
}

// The trust anchors that libcurl was built to use, if any.
trust_anchors built_in_trust_anchors() {
  trust_anchors built_in;
  easy_handle probe(curl_easy_init());
  if (!probe) throw std::bad_alloc();
  char* path = nullptr;
  if (curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &path) == CURLE_OK && path) {
    built_in.file = path;
  }
  path = nullptr;
  if (curl_easy_getinfo(probe.get(), CURLINFO_CAPATH, &path) == CURLE_OK && path) {
    built_in.directory = path;
  }
  return built_in;
}

// Keeps an easy handle in a multi handle for one transfer.
class multi_membership {
 public:
  multi_membership(CURLM* multi, CURL* handle) : multi_(multi), handle_(handle) {
    if (curl_multi_add_handle(multi, handle) != CURLM_OK) {
      throw std::runtime_error("libcurl refused a transfer");
    }
  }
  ~multi_membership() { curl_multi_remove_handle(multi_, handle_); }
  multi_membership(const multi_membership&) = delete;
  multi_membership& operator=(const multi_membership&) = delete;

 private:
  CURLM* multi_;
  CURL* handle_;
};

}  // namespace

run_settings::run_settings() : multi_(curl_multi_init()) {
  if (!multi_) throw std::bad_alloc();
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    if (const char* value = std::getenv(name)) proxy_settings_.emplace_back(value);
  }
  if (verifies_with_pem_files()) {
    pem_trust_ = true;
    anchors_ = choose_trust_anchors(
        [](const char* name) -> std::optional<std::string> {
          const char* value = std::getenv(name);
          if (value == nullptr) return std::nullopt;
          return std::string(value);
        },
        built_in_trust_anchors(), {is_file, is_hashed_directory});
  }
}

run_settings& settings() {
  static run_settings run;
  return run;
}

void set_trust(CURL* h, const run_settings& run, const std::string& ca_bundle) {
  if (run.pem_trust()) {
    trust_anchors anchors = run.anchors();
    if (!ca_bundle.empty()) anchors = {ca_bundle, ""};
    set_option(h, CURLOPT_CAINFO, anchors.file.empty() ? nullptr : anchors.file.c_str());
    set_option(h, CURLOPT_CAPATH, anchors.directory.empty() ? nullptr : anchors.directory.c_str());
  } else {
    set_option(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    set_option(h, CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  }
}

CURLcode perform(const run_settings& run, CURL* h) {
  CURLM* multi = run.multi();
  const multi_membership member(multi, h);
  for (int running = 1; running != 0;) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      throw std::runtime_error("libcurl failed to run a transfer");
    }
    if (running != 0 && curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
      throw std::runtime_error("libcurl failed to wait for the network");
    }
  }
  int queued = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == h) return message->data.result;
  }
  throw std::runtime_error("libcurl lost a transfer");
}

}  // namespace piclink
