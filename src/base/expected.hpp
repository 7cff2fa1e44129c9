#pragma once
// expected<T, E>, from tl-expected: the standard library has one only from C++23.

#include <tl/expected.hpp>
#include <utility>

namespace piclink {

// A value of type T, or the error E that stands in its place.
template <typename T, typename E>
using expected = tl::expected<T, E>;
// An error on its way into an expected.
template <typename E>
using unexpected = tl::unexpected<E>;

}  // namespace piclink

// Returns from the calling function, whose result is an expected (an outcome, mostly), the
// error of expression (another expected with the same error type) when it failed;
// otherwise goes on, its value unused.
#define PICLINK_TRY(expression)                                       \
  do {                                                                \
    if (auto piclink_tried = (expression); !piclink_tried) {          \
      return ::tl::make_unexpected(std::move(piclink_tried).error()); \
    }                                                                 \
  } while (false)

// Declares name, the expected that expression gives, and returns its error from the
// calling function (as PICLINK_TRY does) when it failed; after it, *name is the value.
#define PICLINK_TRY_LET(name, expression) \
  auto name = (expression);               \
  if (!name) return ::tl::make_unexpected(std::move(name).error())
