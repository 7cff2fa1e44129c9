// International host names through libidn2, independent of the C library's locale. The
// self-contained build loads the system's libidn2 when a name first needs it, so that the
// library stays the system's own, updated with it.

#include <idn2.h>

#include <memory>
#include <optional>

#include "host_name.hpp"

#ifdef PICLINK_IDN2_AT_RUN_TIME
#include <dlfcn.h>
#endif

namespace piclink {
namespace {

// libidn2's conversion and its matching free.
struct idn2_calls {
  decltype(&idn2_lookup_u8) lookup = nullptr;
  decltype(&idn2_free) release = nullptr;
};

#ifdef PICLINK_IDN2_AT_RUN_TIME
// libidn2 from the system, loaded once and kept; no calls where it is not installed.
const idn2_calls& library() {
  static const idn2_calls calls = [] {
    idn2_calls found;
    void* handle = dlopen("libidn2.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return found;
    found.lookup = reinterpret_cast<decltype(&idn2_lookup_u8)>(dlsym(handle, "idn2_lookup_u8"));
    found.release = reinterpret_cast<decltype(&idn2_free)>(dlsym(handle, "idn2_free"));
    if (found.lookup == nullptr || found.release == nullptr) found = {};
    return found;
  }();
  return calls;
}
#else
// libidn2 as linked.
const idn2_calls& library() {
  static const idn2_calls calls{&idn2_lookup_u8, &idn2_free};
  return calls;
}
#endif

// The name converted under the given libidn2 flags, or nothing.
std::optional<std::string> converted(const idn2_calls& idn2, const std::string& name, int flags) {
  uint8_t* ascii = nullptr;
  const int code = idn2.lookup(reinterpret_cast<const uint8_t*>(name.c_str()), &ascii, flags);
  const auto release = [&idn2](char* text) { idn2.release(text); };
  const std::unique_ptr<char, decltype(release)> owner(reinterpret_cast<char*>(ascii), release);
  if (code != IDN2_OK || !owner) return std::nullopt;
  return std::string(owner.get());
}

}  // namespace

outcome<std::string> ascii_host_name(const std::string& utf8_name) {
  const idn2_calls& idn2 = library();
  if (idn2.lookup == nullptr) {
    return failed("cannot look up " + utf8_name +
                  ": international host names need libidn2 (libidn2.so.0), which is not "
                  "installed");
  }
  // Non-transitional processing first, as browsers do; transitional for names that only
  // IDNA 2003 allowed.
  if (auto name = converted(idn2, utf8_name, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL)) return *name;
  if (auto name = converted(idn2, utf8_name, IDN2_TRANSITIONAL)) return *name;
  return failed(invalid_host_name(utf8_name));
}

}  // namespace piclink
