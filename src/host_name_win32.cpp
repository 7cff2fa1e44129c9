// International host names through Windows' own IDN conversion.

#include "host_name.hpp"

#include "win32.hpp"

namespace piclink {

outcome<std::string> ascii_host_name(const std::string& utf8_name) {
  const std::wstring wide = to_wide(utf8_name);
  // With no buffer, this first call only measures. The explicit length keeps a terminating null
  // out of the count, so the result carries none. An empty name gives 0 and fails here.
  const int length = IdnToAscii(0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0);
  if (length <= 0) return failed(invalid_host_name(utf8_name));
  std::wstring ascii(static_cast<std::size_t>(length), L'\0');
  if (IdnToAscii(0, wide.c_str(), static_cast<int>(wide.size()), ascii.data(), length) != length) {
    return failed(invalid_host_name(utf8_name));
  }
  return to_utf8(ascii);
}

}  // namespace piclink
