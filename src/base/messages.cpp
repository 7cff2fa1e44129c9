/*
 * Builds the failure texts that carry a value known only at run time. Paths, addresses and reasons
 * are copied in unchanged, so the result outlives the views passed in.
 */
#include "base/messages.hpp"

namespace piclink {

std::string status_failure(long status) {
  return std::string(status_failure_prefix) + std::to_string(status);
}

std::string not_a_web_address(std::string_view url) {
  return "the endpoint address must begin with http:// or https://: " + std::string(url);
}

std::string cannot_open(std::string_view path, std::string_view reason) {
  return "cannot open " + std::string(path) + ": " + std::string(reason);
}

std::string cannot_read(std::string_view path, std::string_view reason) {
  return "cannot read " + std::string(path) + ": " + std::string(reason);
}

std::string source_stalled(std::string_view path, long long seconds) {
  return "no data came from " + std::string(path) + " for " + std::to_string(seconds) +
         " s, so the upload was given up";
}

std::string exact_amount(std::uint64_t bytes) {
  static constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  std::string unit = "bytes";
  for (const char* next : units) {
    // Dividing only when nothing remains keeps the amount exact: 1572864 becomes 1536 KiB, then
    // stops as 1536 % 1024 is 512. The first test stops 0, which would otherwise end as "0 TiB".
    if (bytes < 1024 || bytes % 1024 != 0) break;
    bytes /= 1024;
    unit = next;
  }
  return std::to_string(bytes) + " " + unit;
}

std::string cannot_read_trusted_certificates(std::string_view path, std::string_view reason) {
  return "cannot read trusted certificates from " + std::string(path) + ": " + std::string(reason);
}

}  // namespace piclink
