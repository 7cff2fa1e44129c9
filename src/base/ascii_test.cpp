#include "base/ascii.hpp"

#include <gtest/gtest.h>

namespace piclink {
namespace {

TEST(HexValue, IsTheDigitsValueInEitherCaseAndMinusOneForAnyOtherByte) {
  const struct {
    char c;
    int value;
  } cases[] = {
      {'0', 0},  {'9', 9},   {'a', 10}, {'f', 15},    {'A', 10},    {'F', 15},
      {'/', -1}, {':', -1},  {'@', -1}, {'G', -1},    {'`', -1},    {'g', -1},
      {' ', -1}, {'\0', -1}, {'x', -1}, {'\x7F', -1}, {'\xB0', -1}, {'\xE1', -1},
  };
  for (const auto& c : cases) EXPECT_EQ(hex_value(c.c), c.value) << c.c;
}

}  // namespace
}  // namespace piclink
