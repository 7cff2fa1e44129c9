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
