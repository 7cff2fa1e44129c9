/*
 * Drives one easy handle through the run's multi handle, blocking until libcurl reports its
 * result. Trouble with the multi handle itself is thrown, while a transfer's own failure comes
 * back as a CURLcode.
 */
#include "http/perform.hpp"

#include <stdexcept>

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

}  // namespace

CURLcode perform(const curl_run& run, CURL* h) {
  CURLM* multi = run.multi();
  // Takes the handle out again on each way out, the throws included.
  const multi_membership member(multi, h);
  for (int running = 1; running != 0;) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      throw std::runtime_error("libcurl failed to run a transfer");
    }
    // Wakes on network activity, and after 1000 ms at the latest, so that curl_multi_perform()
    // runs again even on a quiet connection.
    if (running != 0 && curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
      throw std::runtime_error("libcurl failed to wait for the network");
    }
  }
  int queued = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    // The result is copied before member removes the handle, which would invalidate message.
    if (message->msg == CURLMSG_DONE && message->easy_handle == h) return message->data.result;
  }
  throw std::runtime_error("libcurl lost a transfer");
}

}  // namespace piclink
