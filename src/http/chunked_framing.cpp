/*
 * Steps through chunked framing as a state machine that keeps its place between calls, so a body
 * may be split at any byte. Chunk data is skipped in bulk by count, while size lines, line ends
 * and trailers go one byte at a time. Once whole or broken, the stage no longer changes.
 */
#include "http/chunked_framing.hpp"

#include <algorithm>

#include "base/ascii.hpp"

namespace piclink {
namespace {

// A chunk size of more hex digits than this cannot be held, and is taken as broken.
constexpr int max_size_digits = 15;

}  // namespace

void chunked_framing::end_size_line() {
  // Size 0 marks the last chunk, so the data stage is only entered with bytes to come.
  stage_ = remaining_ == 0 ? stage::trailer_start : stage::data;
}

void chunked_framing::take(std::string_view bytes) {
  while (!bytes.empty() && stage_ != stage::whole && stage_ != stage::broken) {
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
        // Fifteen digits stay below 2^60, so remaining_ cannot overflow; leading zeros count too.
        if (const int value = hex_value(c); value >= 0 && digits_ < max_size_digits) {
          // For "1A": 1, then 1 * 16 + 10 = 26.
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
        if (c == '\n') {
          stage_ = stage::size;
          // remaining_ is already 0 here, so only the digit count needs resetting.
          digits_ = 0;
        } else if (c != '\r') {
          stage_ = stage::broken;
        }
        break;
      case stage::trailer_start:
        stage_ = c == '\n' ? stage::whole : c == '\r' ? stage::closing : stage::trailer;
        break;
      case stage::trailer:
        // Back to the start of a line, where a blank one ends the body.
        if (c == '\n') stage_ = stage::trailer_start;
        break;
      case stage::closing:
        stage_ = c == '\n' ? stage::whole : stage::broken;
        break;
      // Not reached: data is handled above, and the loop stops at the other two.
      case stage::data:
      case stage::whole:
      case stage::broken:
        break;
    }
  }
}

}  // namespace piclink
