#pragma once
// expected<T, E>: the standard library's where it has one (C++23), otherwise tl-expected's,
// which has the same interface.

#include <version>

#ifdef __cpp_lib_expected
#include <expected>
#else
#include <tl/expected.hpp>
#endif

namespace piclink {

#ifdef __cpp_lib_expected
// A value of type T, or the error E that stands in its place.
template <typename T, typename E>
using expected = std::expected<T, E>;
// An error on its way into an expected.
template <typename E>
using unexpected = std::unexpected<E>;
#else
// A value of type T, or the error E that stands in its place.
template <typename T, typename E>
using expected = tl::expected<T, E>;
// An error on its way into an expected.
template <typename E>
using unexpected = tl::unexpected<E>;
#endif

}  // namespace piclink
