#pragma once
// The replies of one exchange as the HTTP client reads them: a status line's code, the
// length a Content-Length announces or why it cannot frame the body, when a chunked body
// is whole, and when the reply to the request under way is in hand.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace piclink {

// The status code of an HTTP/1.x reply that starts with its status line
// ("HTTP/1.1 403 Forbidden\r\n..."), or nothing when the bytes do not start with one.
std::optional<long> status_line_code(std::string_view reply);

// Why a reply's Content-Length cannot frame its body: none, or two different values, a
// value of 2^63 or more (beyond what the client can count), or one that is not a number.
enum class length_fault { none, values_differ, too_large, not_a_number };

// The failure for a reply whose Content-Length has fault (not none), in plain words.
std::string_view length_failure(length_fault fault);

// Whether the Content-Length lines of one header block can frame its body, read as RFC
// 9112 §6.3 has a client read them: the same length on every line and in every element of
// a comma-separated list on one, each a run of digits below 2^63; any other is a fault
// that makes the whole reply unusable.
class content_length {
 public:
  // Takes one header line, its line end included or not; lines of other fields are ignored.
  void header_line(std::string_view line);

  // The first fault seen, or none.
  length_fault fault() const { return fault_; }

 private:
  // Takes one element of a line's value, without blanks around it.
  void element(std::string_view digits);

  std::optional<std::uint64_t> length_;
  length_fault fault_ = length_fault::none;
};

// Follows the framing of an HTTP/1.1 body sent with "Transfer-Encoding: chunked", from its
// raw bytes as they arrive, to tell when the body is whole: its last chunk, any trailer
// fields and the blank line after them have all come. Framing it cannot follow leaves the
// body never whole, as does one that has not ended.
class chunked_framing {
 public:
  // Takes the next raw bytes of the body; bytes after its end are ignored.
  void take(std::string_view bytes);

  // Whether the body has come whole.
  bool whole() const { return stage_ == stage::whole; }

 private:
  enum class stage {
    size,           // the hex digits of a chunk's size
    size_line,      // the rest of a size line, extensions and all, up to its line feed
    size_line_end,  // the line feed after a size line's carriage return
    data,           // a chunk's bytes
    data_end,       // the line end after a chunk's bytes
    trailer_start,  // the start of a trailer field or of the closing blank line
    trailer,        // the rest of a trailer field, up to its line feed
    closing,        // the line feed of the closing blank line
    whole,
    broken,
  };

  // Moves on from a size line, whose chunk size is now known.
  void end_size_line();

  stage stage_ = stage::size;
  std::uint64_t remaining_ = 0;  // the chunk's size, then the bytes of it still to come
  int digits_ = 0;               // the hex digits of the size line so far
};

// Whether a header line announces a chunked body: a Transfer-Encoding that names chunked.
bool announces_chunked(std::string_view line);

// Follows the replies of one exchange as the HTTP client reads them, redirects and interim
// 1xx replies included, to tell when the reply to the request under way is in hand while
// the client is still busy: a service may answer before it has read the whole body.
class reply_tracker {
 public:
  // Headers of a request have gone out (head, all of them or the next piece), when the
  // client had followed redirects redirects: the status line of its reply is awaited. A
  // request to a proxy to CONNECT, in however many pieces, is not the upload's own.
  void headers_sent(std::string_view head, long redirects);

  // Whether the request that follows redirects redirects has begun to go out.
  bool request_began(long redirects) const { return began_after_ == redirects; }

  // Takes the next header line of a reply, from its status line to the blank line that
  // ends the block; true when it is that blank line, and headers_ended() is due.
  bool header_line(std::string_view line);

  // The header block just taken was a reply's with status; true when that is a final reply
  // (not 1xx), whose body starts now.
  bool headers_ended(long status);

  // Why the latest final reply's Content-Length cannot frame its body, or none: it frames
  // none where a Transfer-Encoding does, nor for a 204 or 304, which have no body.
  length_fault final_length_fault() const { return final_length_fault_; }
  // Whether the latest final reply names a Location that is not empty, which the client
  // follows from a 3xx when it follows redirects.
  bool final_names_location() const { return final_location_; }

  // Takes the next raw bytes of the latest final reply's body, framing included.
  void raw_body(std::string_view bytes);

  // Whether a final reply to the request under way has come, once redirects requests have
  // followed the first: each followed redirect adds a request, each final header block a
  // reply.
  bool answered(long redirects) const { return final_replies_ == redirects + 1; }

  // Whether the reply to the request under way is in hand, its body complete where the
  // body matters: a status other than 200 is the whole answer, a 200 needs the last chunk
  // of a chunked body, or else every byte its Content-Length announced (announced, or -1
  // when it announced none) of which received have come.
  bool in_hand(long redirects, std::int64_t announced, std::int64_t received) const;

  // The status of the latest final reply whose header block is complete, 0 before one.
  long final_status() const { return final_status_; }
  // How many final replies have come, redirects included.
  long final_replies() const { return final_replies_; }
  // Whether a reply's header block has begun and not yet ended.
  bool reading_headers() const { return reading_headers_; }
  // Whether a request's headers have gone out and the status line of its final reply has
  // not yet come whole.
  bool awaiting_status_line() const { return awaiting_status_line_; }

 private:
  long began_after_ = -1;     // the redirects before the latest request that began
  bool in_connect_ = false;   // a CONNECT's headers are going out
  std::string connect_tail_;  // the last bytes of them so far, for a blank line split up
  long final_status_ = 0;
  long final_replies_ = 0;
  bool reading_headers_ = false;
  bool awaiting_status_line_ = false;
  bool chunked_headers_ = false;  // the header block being read announces a chunked body
  // The block being read: whether it names a Transfer-Encoding, a Location that is not
  // empty, and its Content-Length lines.
  bool transfer_encoding_ = false;
  bool location_ = false;
  content_length length_;
  length_fault final_length_fault_ = length_fault::none;
  bool final_location_ = false;
  std::optional<chunked_framing> chunked_;  // the latest final reply's, when it is chunked
};

}  // namespace piclink
