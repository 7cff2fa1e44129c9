#pragma once
// Joining texts into one, for lists in messages and in libcurl's options.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace piclink {

// items with separator between each two, an empty item kept in its place: {"", "b"} joined
// with ", " is ", b"; no items give an empty text.
inline std::string join(std::span<const std::string> items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

}  // namespace piclink
