#pragma once
// The one shape of a failure that ends an upload, or stands in for a file operand.

#include <string>
#include <utility>

#include "base/expected.hpp"

namespace piclink {

// Why something failed, in plain words, as the result line shows it after "Error: ".
struct failure {
  std::string message;
};

// The outcome of an operation that yields a T or fails.
template <typename T>
using outcome = expected<T, failure>;

// A failure with message, ready to return as any outcome<T>.
inline unexpected<failure> failed(std::string message) {
  return unexpected<failure>(failure{std::move(message)});
}

}  // namespace piclink

// Returns from the calling function, whose result is an outcome, the failure of expression
// (an outcome) when it failed; otherwise goes on, its value unused.
#define PICLINK_TRY(expression)                                                           \
  do {                                                                                    \
    if (auto piclink_tried = (expression); !piclink_tried) {                              \
      return ::piclink::unexpected<::piclink::failure>(std::move(piclink_tried).error()); \
    }                                                                                     \
  } while (false)

// Declares name, the outcome of expression, and returns its failure from the calling
// function (as PICLINK_TRY does) when it failed; after it, *name is the value.
#define PICLINK_TRY_LET(name, expression) \
  auto name = (expression);               \
  if (!name) return ::piclink::unexpected<::piclink::failure>(std::move(name).error())
