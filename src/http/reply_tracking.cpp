/*
 * Parses replies piece by piece as they arrive, holding parser state instead of the replies'
 * bytes. Header lines pass through header_line(), which clears the block's notes at its first line
 * and collects new ones. After the blank line headers_ended() turns those notes into the final
 * reply's state, and raw_body() then feeds the chunk parser if the reply has one. The order
 * matters: headers_ended() has to run before the next block begins, whose first line wipes the
 * notes. in_hand() joins this state with byte counts that the caller supplies.
 */
#include "http/reply_tracking.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "base/ascii.hpp"

namespace piclink {
namespace {

// The blanks that may stand around a field's value and a list's elements.
constexpr std::string_view blanks = " \t";

// text without the blanks (and, at its end, the line end) around it.
std::string_view trimmed(std::string_view text) {
  const auto start = text.find_first_not_of(blanks);
  if (start == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end + 1 - start);
}

// A chunk size of more hex digits than this cannot be held, and is taken as broken.
constexpr int max_size_digits = 15;

}  // namespace

std::optional<long> status_line_code(std::string_view reply) {
  if (!reply.starts_with("HTTP/1.0 ") && !reply.starts_with("HTTP/1.1 ")) return std::nullopt;
  const std::string_view rest = reply.substr(9);
  // A byte must follow the three digits, so a status line cut off right after "200" gives nothing
  // yet; "200\r\n" without a reason phrase is accepted.
  if (rest.size() < 4 || (rest[3] != ' ' && rest[3] != '\r')) return std::nullopt;
  long code = 0;
  for (const char digit : rest.substr(0, 3)) {
    if (digit < '0' || digit > '9') return std::nullopt;
    code = code * 10 + (digit - '0');
  }
  // Three digits cannot exceed 999, so only codes with a leading zero, such as 099, are left to
  // refuse.
  if (code < 100) return std::nullopt;
  return code;
}

std::string_view length_failure(length_fault fault) {
  switch (fault) {
    case length_fault::values_differ:
      return "the reply's Content-Length gives two different lengths";
    case length_fault::too_large:
      return "the reply's Content-Length is 2^63 bytes or more, far beyond any real reply";
    case length_fault::not_a_number:
      return "the reply's Content-Length is not a number of bytes";
    case length_fault::none:
      break;
  }
  return {};
}

void content_length::header_line(std::string_view line) {
  constexpr std::string_view name = "content-length:";
  // The first fault sticks: later lines cannot replace or clear it.
  if (fault_ != length_fault::none || !ascii_starts_with_folded(line, name)) return;
  std::string_view value = line.substr(name.size());
  while (fault_ == length_fault::none) {
    const auto comma = value.find(',');
    element(trimmed(value.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
}

void content_length::element(std::string_view digits) {
  // An empty value counts as a fault, and so does an empty list element: "5,,5" and "5," both end
  // here.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    fault_ = length_fault::not_a_number;
    return;
  }
  constexpr std::uint64_t most = std::numeric_limits<std::int64_t>::max();
  std::uint64_t value = 0;
  for (const char digit : digits) {
    const auto next = static_cast<std::uint64_t>(digit - '0');
    // Tested before multiplying, so value cannot overflow. With value 922337203685477580, a next
    // digit of 7 passes, giving exactly 2^63 - 1, while for 8 the bound drops to
    // 922337203685477579 and the length is too large.
    if (value > (most - next) / 10) {
      fault_ = length_fault::too_large;
      return;
    }
    value = value * 10 + next;
  }
  // Numbers are compared, not their spelling: "7" and "007" agree.
  if (length_ && *length_ != value) {
    fault_ = length_fault::values_differ;
    return;
  }
  length_ = value;
}

void chunked_framing::end_size_line() {
  // A chunk of size 0 is the last one and has no data, so the trailer follows it directly.
  stage_ = remaining_ == 0 ? stage::trailer_start : stage::data;
}

void chunked_framing::take(std::string_view bytes) {
  while (!bytes.empty() && stage_ != stage::whole && stage_ != stage::broken) {
    // Chunk data is skipped in bulk; the other stages read one byte at a time, so input may be
    // split anywhere.
    if (stage_ == stage::data) {
      const auto taken =
          static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
      remaining_ -= taken;
      bytes.remove_prefix(taken);
      if (remaining_ == 0) stage_ = stage::data_end;
      continue;
    }
    const char c = bytes.front();
    bytes.remove_prefix(1);
    switch (stage_) {
      case stage::size:
        // "1a" gives 1 * 16 + 10 = 26. Fifteen digits fill at most 60 bits, so remaining_ cannot
        // overflow; a sixteenth breaks the framing, even after leading zeros, as does a line that
        // starts with no digit.
        if (const int value = hex_value(c); value >= 0 && digits_ < max_size_digits) {
          remaining_ = remaining_ * 16 + static_cast<std::uint64_t>(value);
          ++digits_;
        } else if (digits_ == 0 || value >= 0) {
          stage_ = stage::broken;
        } else if (c == '\n') {
          end_size_line();
        } else if (c == '\r') {
          stage_ = stage::size_line_end;
        } else if (c == ';' || c == ' ' || c == '\t') {
          stage_ = stage::size_line;
        } else {
          stage_ = stage::broken;
        }
        break;
      case stage::size_line:
        if (c == '\n') end_size_line();
        break;
      case stage::size_line_end:
        if (c == '\n') {
          end_size_line();
        } else {
          stage_ = stage::broken;
        }
        break;
      case stage::data_end:
        // A carriage return leaves the stage as it is, and the line feed moves on. remaining_ is
        // already 0 here, so only digits_ needs resetting for the next size.
        if (c == '\n') {
          stage_ = stage::size;
          digits_ = 0;
        } else if (c != '\r') {
          stage_ = stage::broken;
        }
        break;
      case stage::trailer_start:
        // The shortest ending, "0\r\n\r\n", goes through size, size_line_end, trailer_start and
        // closing to whole.
        stage_ = c == '\n' ? stage::whole : c == '\r' ? stage::closing : stage::trailer;
        break;
      case stage::trailer:
        if (c == '\n') stage_ = stage::trailer_start;
        break;
      case stage::closing:
        stage_ = c == '\n' ? stage::whole : stage::broken;
        break;
      case stage::data:
      case stage::whole:
      case stage::broken:
        break;
    }
  }
}

bool announces_chunked(std::string_view line) {
  constexpr std::string_view name = "transfer-encoding:";
  if (!ascii_starts_with_folded(line, name)) return false;
  return ascii_contains_folded(line.substr(name.size()), "chunked");
}

void reply_tracker::headers_sent(std::string_view head, long redirects) {
  // Set for a CONNECT too, as the proxy's reply to it also begins with a status line.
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
    // Three bytes are the most of a split "\r\n\r\n" that can have come already: a tail of
    // "\r\n\r" is completed by a next piece that starts with "\n".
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
  // The final_ members and the count stay untouched, so an interim reply never makes answered()
  // true.
  if (status < 200) {
    awaiting_status_line_ = true;  // an interim reply: the final one follows
    return false;
  }
  final_status_ = status;
  ++final_replies_;
  const bool framed = !transfer_encoding_ && status != 204 && status != 304;
  final_length_fault_ = framed ? length_.fault() : length_fault::none;
  final_location_ = location_;
  // Dropped first, so that a reply that is not chunked does not inherit the parser of the one
  // before it.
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
  // Chunked framing takes precedence: the announced length is not looked at.
  if (chunked_) return chunked_->whole();
  // An announced 0 is in hand at once; with -1 the body's end cannot be told from the counts, so
  // the answer stays false.
  return announced >= 0 && received == announced;
}

}  // namespace piclink
