// International host names through Windows' own IDN conversion.

#include "host_name.hpp"

#include "win32.hpp"

namespace piclink {

std::string missing_host_name_support() { return {}; }

std::optional<std::string> ascii_host_name(const std::string& utf8_name) {
  const std::wstring wide = to_wide(utf8_name);
  const int length = IdnToAscii(0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring ascii(static_cast<std::size_t>(length), L'\0');
  if (IdnToAscii(0, wide.c_str(), static_cast<int>(wide.size()), ascii.data(), length) != length) {
    return std::nullopt;
  }
  return to_utf8(ascii);
}

}  // namespace piclink
