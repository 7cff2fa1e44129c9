// Operands elsewhere than on Windows, whose shells expand patterns before piclink runs.

#include "cli/patterns.hpp"

namespace piclink {

outcome<std::vector<std::string>> expand_operand(const std::string& operand) {
  return std::vector<std::string>{operand};
}

}  // namespace piclink
