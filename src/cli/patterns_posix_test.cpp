#include <gtest/gtest.h>

#include "cli/patterns.hpp"

namespace piclink {
namespace {

// Elsewhere than on Windows the shell has expanded the patterns; on Windows piclink does,
// which the end-to-end tests check under wine.
TEST(ExpandOperand, LeavesEveryOperandAsItIs) {
  for (const std::string operand : {"a.png", "*.png", "dir/?.gif"}) {
    const auto files = expand_operand(operand);
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(*files, std::vector<std::string>{operand});
  }
}

}  // namespace
}  // namespace piclink
