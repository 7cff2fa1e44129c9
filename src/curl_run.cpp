#include "curl_run.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "result_line.hpp"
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

bool curl_library::start() {
#ifndef _WIN32  // Windows' TLS, Schannel, writes no key log
  ::unsetenv("SSLKEYLOGFILE");
#endif
  return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

curl_run::curl_run() : multi_(curl_multi_init()) {
  if (!multi_) throw std::bad_alloc();
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    if (const char* value = std::getenv(name)) proxy_settings_.push_back({name, value});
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

namespace {

// Has libcurl read anchors itself for each TLS connection of h, the service's and an https
// proxy's; empty anchors trust nothing. libcurl copies the strings.
void set_anchor_options(CURL* h, const trust_anchors& anchors) {
  std::string directories;
  for (const std::string& directory : anchors.directories) {
    directories += (directories.empty() ? "" : ":") + directory;
  }
  const char* file = anchors.file.empty() ? nullptr : anchors.file.c_str();
  const char* path = directories.empty() ? nullptr : directories.c_str();
  set_option(h, CURLOPT_CAINFO, file);
  set_option(h, CURLOPT_CAPATH, path);
  set_option(h, CURLOPT_PROXY_CAINFO, file);
  set_option(h, CURLOPT_PROXY_CAPATH, path);
}

// Why anchors cannot verify anything, if they cannot: none at all, or a file that is not a
// regular file (which libcurl would wait on for ever, were it a FIFO).
std::optional<std::string> unusable(const trust_anchors& anchors) {
  if (anchors.file.empty() && anchors.directories.empty()) {
    return "found no trusted certificate authorities on this system; name a bundle of them "
           "with SSL_CERT_FILE";
  }
  std::error_code error;
  const auto status = std::filesystem::status(anchors.file, error);
  if (!anchors.file.empty() && !error && status.type() != std::filesystem::file_type::regular) {
    return "cannot read trusted certificates from " + anchors.file + ": " +
           std::string(not_a_regular_file);
  }
  return std::nullopt;
}

}  // namespace

outcome<void> set_trust(CURL* h, curl_run& run, const std::string& ca_bundle, bool secure,
                        tls_watch& watch) {
  set_option(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  set_option(h, CURLOPT_PROXY_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!run.pem_trust()) {
    set_option(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    set_option(h, CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    return {};
  }
  // Only a self-signed authority is an anchor, as in OpenSSL's own verification: libcurl
  // would otherwise let any certificate of the store end a chain, so an intermediate beside
  // its root would shed the root's name constraints, expiry, path length and distrust.
  set_option(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NO_PARTIALCHAIN));
  set_option(h, CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NO_PARTIALCHAIN));
  const outcome<trust_anchors> anchors =
      ca_bundle.empty() ? run.anchors() : trust_anchors{ca_bundle, {}};
  const std::optional<std::string> why =
      anchors ? unusable(*anchors) : std::optional(anchors.error().message);
  // Whatever cannot be verified fails an https upload at once; a plain one fails only if a
  // proxy or a redirect brings TLS, and then says why.
  if (why && secure) return failed(*why);
  if (!trust_store::usable_with_libcurl()) {
    set_anchor_options(h, why ? trust_anchors{} : *anchors);
    if (why) watch.untrusted = *why;
    return {};
  }
  if (why) {
    watch.provide = [why] { return outcome<std::shared_ptr<const trust_store>>(failed(*why)); };
  } else if (secure) {
    auto store = run.store(*anchors);
    if (!store) return failed(store.error().message);
    watch.store = std::move(*store);
  } else {
    watch.provide = [&run, chosen = *anchors] { return run.store(chosen); };
  }
  trust_store::attach(h, watch);
  return {};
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
