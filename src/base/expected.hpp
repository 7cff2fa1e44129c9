#pragma once
// expected<T, E>, from tl-expected: the standard library has one only from C++23.

#include <tl/expected.hpp>

namespace piclink {

// A value of type T, or the error E that stands in its place.
template <typename T, typename E>
using expected = tl::expected<T, E>;
// An error on its way into an expected.
template <typename E>
using unexpected = tl::unexpected<E>;

}  // namespace piclink
