/*
 * Builds the text that surrounds the file in a form body of one part, and the header value that
 * announces it. One boundary must go to multipart_content_type(), part_head() and part_tail()
 * alike, since the receiver splits the body by it.
 */
#include "form/multipart.hpp"

#include <cstdint>
#include <random>

#include "base/text_bytes.hpp"

namespace piclink {

std::string escape_filename(std::string_view filename) {
  std::string out;
  out.reserve(filename.size());
  for (const char c : filename) {
    // Left raw, a quote would end the parameter early and a line break would end the header.
    switch (c) {
      case '"':
        out += "%22";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string make_boundary() {
  // Seeded once from the system's entropy; 128 fresh bits per boundary.
  static std::mt19937_64 engine = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  std::string boundary = "piclink-";
  // Two words of 16 digits after the 8-character prefix make 40 characters.
  for (int word = 0; word < 2; ++word) append_hex(boundary, engine(), 16);
  return boundary;
}

std::string multipart_content_type(std::string_view boundary) {
  return "multipart/form-data; boundary=" + std::string(boundary);
}

std::string part_head(std::string_view boundary, std::string_view filename) {
  std::string head = "--";
  head += boundary;
  head += "\r\nContent-Disposition: form-data; name=\"source\"; filename=\"";
  head += escape_filename(filename);
  head += "\"\r\n\r\n";
  return head;
}

std::string part_tail(std::string_view boundary) {
  // The leading line break belongs to the delimiter, not to the file's content.
  return "\r\n--" + std::string(boundary) + "--\r\n";
}

}  // namespace piclink
