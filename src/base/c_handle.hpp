#pragma once
// Owners of C libraries' handles: one deleter, named by the library's own free function.

#include <memory>

namespace piclink {

// Frees a C handle with Free (curl_easy_cleanup, X509_free, CloseHandle, ...); a null handle
// is left alone, as not every free function accepts one.
template <auto Free>
struct c_deleter {
  template <typename T>
  void operator()(T* handle) const noexcept {
    if (handle != nullptr) Free(handle);
  }
};

// Owns a T, the type a C handle points at (void for a Windows HANDLE), freed with Free.
template <typename T, auto Free>
using c_handle = std::unique_ptr<T, c_deleter<Free>>;

}  // namespace piclink
