// Fuzzes the framing of a chunked reply body, which follows raw bytes from the network.
//
// Input: the first byte picks how the rest is split as it arrives; the rest is the body.
// Whether the body is whole must not depend on the split; once whole, it stays whole
// whatever follows; and it must be what a reference reader written here says, which reads
// the body at once, line by line, in the grammar the framing accepts (RFC 9112's chunked
// coding, with bare line feeds too and any CRs before a chunk's line feed). The rest is also
// framed as a well-formed chunked body of its own: that body must be whole at its last byte
// and at no byte before.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fail.hpp"
#include "http/reply_tracking.hpp"

namespace {

// The most hex digits a chunk size may have: more are refused as too large to hold.
constexpr std::size_t max_size_digits = 15;

constexpr std::string_view hex_digits = "0123456789abcdefABCDEF";

// Whether body begins with a whole chunked body: chunks, each a size line (1 to 15 hex
// digits, then nothing, a CR, or anything after ';', a space or a tab, up to a line feed),
// that many bytes of data, CRs and a line feed; the last chunk, of size 0; trailer lines,
// none of which begins with a CR; and the blank line.
bool reference_whole(std::string_view body) {
  for (;;) {
    const auto line_end = body.find('\n');
    if (line_end == std::string_view::npos) return false;
    const std::string_view line = body.substr(0, line_end);
    body.remove_prefix(line_end + 1);
    const std::size_t digits = std::min(line.find_first_not_of(hex_digits), line.size());
    if (digits == 0 || digits > max_size_digits) return false;
    const std::string_view rest = line.substr(digits);
    if (!rest.empty() && rest != "\r" && rest[0] != ';' && rest[0] != ' ' && rest[0] != '\t') {
      return false;
    }
    std::uint64_t size = 0;
    for (const char digit : line.substr(0, digits)) {
      const auto value = hex_digits.find(digit);
      size = size * 16 + (value < 16 ? value : value - 6);
    }
    if (size == 0) break;
    if (body.size() < size) return false;
    body.remove_prefix(static_cast<std::size_t>(size));
    const auto after_crs = body.find_first_not_of('\r');
    if (after_crs == std::string_view::npos || body[after_crs] != '\n') return false;
    body.remove_prefix(after_crs + 1);
  }
  for (;;) {
    if (body.empty()) return false;
    if (body[0] == '\n') return true;
    if (body[0] == '\r') return body.size() >= 2 && body[1] == '\n';
    const auto line_end = body.find('\n');
    if (line_end == std::string_view::npos) return false;
    body.remove_prefix(line_end + 1);
  }
}

// Whether bytes make a whole body when fed to the framing in pieces of 1 to 64 bytes whose
// lengths come from split, with an empty piece before each where split's top bit is set.
// Checks that a whole body stays whole.
bool whole_when_split(std::string_view bytes, unsigned char split) {
  piclink::chunked_framing framing;
  std::size_t piece = 1;
  while (!bytes.empty()) {
    const bool was_whole = framing.whole();
    if (split & 0x80) framing.take({});
    const std::size_t taken = std::min(piece, bytes.size());
    framing.take(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (was_whole && !framing.whole()) fail("a whole body stopped being whole", bytes);
    piece = 1 + (piece * 5 + split) % 64;
  }
  return framing.whole();
}

// data as a well-formed chunked body: a chunk for each run of bytes up to and including a
// control byte, its size in lowercase or uppercase hex, every third with an extension; the
// last chunk; a trailer field when there was an odd number of chunks; the blank line.
std::string well_formed(std::string_view data) {
  std::string body;
  int chunks = 0;
  while (!data.empty()) {
    std::size_t length = 0;
    while (length < data.size() && static_cast<unsigned char>(data[length++]) >= 0x20) {
    }
    char size[24];
    std::snprintf(size, sizeof size, chunks % 2 == 0 ? "%zx" : "%zX", length);
    body += size;
    if (chunks % 3 == 2) body += ";name=\"value\"";
    body += "\r\n";
    body += data.substr(0, length);
    body += "\r\n";
    data.remove_prefix(length);
    ++chunks;
  }
  body += "0\r\n";
  if (chunks % 2 == 1) body += "X-Sum: 1\r\n";
  body += "\r\n";
  return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned char split = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  piclink::chunked_framing at_once;
  at_once.take(bytes);
  if (whole_when_split(bytes, split) != at_once.whole()) {
    fail("the split changed whether the body is whole", bytes);
  }
  if (at_once.whole() != reference_whole(bytes)) {
    fail(at_once.whole() ? "whole where the reference reader is not done"
                         : "not whole where the reference reader is done",
         bytes);
  }

  const std::string body = well_formed(bytes);
  piclink::chunked_framing bytewise;
  for (std::size_t i = 0; i < body.size(); ++i) {
    bytewise.take(std::string_view(body).substr(i, 1));
    if (bytewise.whole() != (i + 1 == body.size())) {
      fail(bytewise.whole() ? "whole before the end of a well-formed body"
                            : "a well-formed body not whole at its end",
           body);
    }
  }
  return 0;
}
