#include "base/ascii.hpp"

#include <gtest/gtest.h>

#include <string_view>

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

// Every byte against the sets spelt out: bytes above 0x7F (negative chars), and the
// neighbours of each range, are in none.
TEST(AsciiClasses, HoldExactlyTheirCharactersOfEveryByte) {
  constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  constexpr std::string_view digits = "0123456789";
  for (int byte = 0; byte < 256; ++byte) {
    const auto c = static_cast<char>(byte);
    const bool letter = letters.find(c) != std::string_view::npos;
    const bool digit = digits.find(c) != std::string_view::npos;
    EXPECT_EQ(is_ascii_letter(c), letter) << byte;
    EXPECT_EQ(is_ascii_digit(c), digit) << byte;
    EXPECT_EQ(is_ascii_alnum(c), letter || digit) << byte;
  }
}

}  // namespace
}  // namespace piclink
