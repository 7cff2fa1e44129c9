#include "http/curl_run.hpp"

#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "base/text_bytes.hpp"
#include "proxy/proxy_variables.hpp"

namespace piclink {
namespace {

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

// Whether libcurl's TLS library, which names itself tls_library, verifies against PEM files
// (OpenSSL and its kin), rather than against the operating system's own store (Schannel,
// Secure Transport).
bool verifies_with_pem_files(std::string_view tls_library) {
  return !tls_library.starts_with("Schannel") && !tls_library.starts_with("SecureTransport");
}

// Whether a regular file (or a link to one) is at path.
bool is_file(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

// Whether a reading of a directory that failed with error found that nothing usable is
// there, rather than that it could not look (out of descriptors or memory, say).
bool nothing_there(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ||
         error == std::errc::permission_denied || error == std::errc::too_many_symbolic_link_levels;
}

// Whether path is a directory holding certificates named by subject hash, such as
// "9d04f354.0": without those names a directory is of no use for verification.
outcome<bool> is_hashed_directory(const std::string& path) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(path, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    const auto dot = name.find('.');
    if (dot == 8 && name.size() > 9 && name.find_first_not_of(lower_hex_digits) == dot &&
        name.find_first_not_of("0123456789", dot + 1) == std::string::npos) {
      return true;
    }
  }
  if (error && !nothing_there(error)) {
    return failed("cannot look for trusted certificates in " + path + ": " + error.message());
  }
  return false;
}

// The trust anchors that libcurl was built to use, if any.
built_in_locations built_in_trust_anchors() {
  built_in_locations built_in;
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

}  // namespace

bool curl_library::start() {
#ifndef _WIN32
  // Windows' TLS, Schannel, writes no key log: there is nothing to clear.
  ::unsetenv("SSLKEYLOGFILE");
#endif
  return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

curl_library::~curl_library() {
  if (ready_) curl_global_cleanup();
}

curl_run::curl_run() : multi_(curl_multi_init()) {
  if (!multi_) throw std::bad_alloc();
  proxy_settings_ = read_proxy_variables();
  const curl_version_info_data* library = curl_version_info(CURLVERSION_NOW);
  sspi_ = (library->features & CURL_VERSION_SSPI) != 0;
  const char* tls = library->ssl_version;
  const std::string_view tls_library = tls != nullptr ? tls : "";
  if (verifies_with_pem_files(tls_library)) {
    pem_trust_ = true;
    store_usable_ = trust_store::usable_with(tls_library);
    anchors_ = choose_trust_anchors(
        [](const char* name) -> std::optional<std::string> {
          const char* value = std::getenv(name);
          if (value == nullptr) return std::nullopt;
          return std::string(value);
        },
        built_in_trust_anchors(), {is_file, is_hashed_directory});
  }
}

CURL* curl_run::fresh_handle() {
  if (easy_) {
    curl_easy_reset(easy_.get());
  } else {
    easy_.reset(curl_easy_init());
    if (!easy_) throw std::bad_alloc();
  }
  return easy_.get();
}

outcome<std::shared_ptr<const trust_store>> curl_run::store(const trust_anchors& anchors) {
  if (!anchors_ || anchors != *anchors_) return trust_store::build(anchors);
  if (!store_) store_ = trust_store::build(anchors);
  return *store_;
}

CURLcode perform(const curl_run& run, CURL* h) {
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
