#include "http/reply_tracking.hpp"

#include <algorithm>
#include <string>

#include "base/ascii.hpp"

namespace piclink {

bool announces_chunked(std::string_view line) {
  constexpr std::string_view name = "transfer-encoding:";
  if (!ascii_starts_with_folded(line, name)) return false;
  return ascii_contains_folded(line.substr(name.size()), "chunked");
}

void reply_tracker::headers_sent(std::string_view head, long redirects) {
  awaiting_status_line_ = true;
  if (!in_connect_ && head.starts_with("CONNECT ")) {
    in_connect_ = true;
    connect_tail_.clear();
  }
  if (!in_connect_) {
    began_after_ = redirects;
    return;
  }
  // A CONNECT may go out in pieces: it lasts until the blank line that ends its headers.
  const std::string seen = connect_tail_ + std::string(head);
  if (seen.find("\r\n\r\n") != std::string::npos) {
    in_connect_ = false;
  } else {
    connect_tail_ = seen.substr(seen.size() - std::min<std::size_t>(seen.size(), 3));
  }
}

bool reply_tracker::header_line(std::string_view line) {
  if (!reading_headers_) {  // a new block begins
    chunked_headers_ = transfer_encoding_ = location_ = false;
    length_ = {};
  }
  reading_headers_ = true;
  awaiting_status_line_ = false;
  if (announces_chunked(line)) chunked_headers_ = true;
  if (ascii_starts_with_folded(line, "transfer-encoding:")) transfer_encoding_ = true;
  constexpr std::string_view location = "location:";
  if (ascii_starts_with_folded(line, location) &&
      line.substr(location.size()).find_first_not_of(" \t\r\n") != std::string_view::npos) {
    location_ = true;
  }
  length_.header_line(line);
  if (line != "\r\n" && line != "\n") return false;
  reading_headers_ = false;
  return true;
}

bool reply_tracker::headers_ended(long status) {
  if (status < 200) {
    awaiting_status_line_ = true;  // an interim reply: the final one follows
    return false;
  }
  final_status_ = status;
  ++final_replies_;
  const bool framed = !transfer_encoding_ && status != 204 && status != 304;
  final_length_fault_ = framed ? length_.fault() : length_fault::none;
  final_location_ = location_;
  chunked_.reset();
  if (chunked_headers_) chunked_.emplace();
  return true;
}

void reply_tracker::raw_body(std::string_view bytes) {
  if (chunked_) chunked_->take(bytes);
}

bool reply_tracker::in_hand(long redirects, std::int64_t announced, std::int64_t received) const {
  if (!answered(redirects)) return false;  // none yet, or a redirect was followed since
  if (final_status_ != 200) return true;
  if (chunked_) return chunked_->whole();
  return announced >= 0 && received == announced;
}

}  // namespace piclink
