// International host names through libidn2, independent of the C library's locale.

#include <idn2.h>

#include <memory>

#include "host_name.hpp"

namespace piclink {
namespace {

// Frees what libidn2 allocated.
struct idn2_release {
  void operator()(char* text) const { idn2_free(text); }
};

// The name converted under the given libidn2 flags, or nothing.
std::optional<std::string> converted(const std::string& name, int flags) {
  uint8_t* ascii = nullptr;
  const int code = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(name.c_str()), &ascii, flags);
  const std::unique_ptr<char, idn2_release> owner(reinterpret_cast<char*>(ascii));
  if (code != IDN2_OK || !owner) return std::nullopt;
  return std::string(owner.get());
}

}  // namespace

std::optional<std::string> ascii_host_name(const std::string& utf8_name) {
  // Non-transitional processing first, as browsers do; transitional for names that only
  // IDNA 2003 allowed.
  if (auto name = converted(utf8_name, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL)) return name;
  return converted(utf8_name, IDN2_TRANSITIONAL);
}

}  // namespace piclink
