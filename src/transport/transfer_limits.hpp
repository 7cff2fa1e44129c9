#pragma once
// The bounds that hold for each exchange.

#include <chrono>
#include <cstddef>
#include <string>

namespace piclink {

// Bounds on one exchange. The defaults are the program's; tests shorten them.
struct transfer_limits {
  // Giving up on a connection that is not made within this time.
  std::chrono::milliseconds connect_timeout{30'000};
  // Abandoning a transfer in which no byte moves for this long.
  std::chrono::seconds stall_timeout{120};
  // The most redirects followed for one upload.
  long max_redirects = 30;
  // A reply body beyond this size is refused: real replies take a few KiB, and reading one
  // may take a few times its size in memory.
  std::size_t max_reply_bytes = std::size_t{1} << 20;
  // A CA bundle to trust instead of the system's; verification itself is never off.
  std::string ca_bundle;
};

}  // namespace piclink
