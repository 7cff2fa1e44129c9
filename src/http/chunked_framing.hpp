#pragma once

#include <cstdint>
#include <string_view>

namespace piclink {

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

}  // namespace piclink
