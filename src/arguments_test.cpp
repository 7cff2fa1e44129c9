/*
 * One table drives scan_arguments: each row holds an argument list and the value expected in every
 * field of the resulting scan, and the loop checks the rows independently.
 */
#include "arguments.hpp"

#include <gtest/gtest.h>

namespace piclink {
namespace {

TEST(ScanArguments, TakesOnlyTheHelpOptionsForOptions) {
  // Rows are filled by position, so the member order matters: swapping the two bools or the two
  // string lists would still compile and silently change what is expected.
  const struct {
    std::vector<std::string_view> arguments;
    bool help, key_looks_like_option;
    std::vector<std::string> leading_unrecognised, unrecognised;
    // An index into the row's full list, with options and "--" counted: "--verbose -- k ..."
    // expects 2. It is nullopt when no operand exists, as in "-x -h", because 0 is a real
    // position.
    std::optional<std::size_t> key;
  } cases[] = {
      {{"k", "u", "a.png"}, false, false, {}, {}, 0},
      {{"k", "u", "a.png", "-h"}, true, false, {}, {}, 0},
      {{"--help", "k"}, true, false, {}, {}, 1},
      {{"k", "u", "a.png", "-holiday.png"}, false, false, {}, {"-holiday.png"}, 0},
      {{"-hK3y", "u", "a.png"}, false, true, {}, {}, 1},
      {{"-x", "-h"}, true, true, {}, {}, std::nullopt},
      {{"k", "u", "--verbose", "a.png", "-5"}, false, false, {}, {"--verbose", "-5"}, 0},
      {{"-", "u", "a.png"}, false, false, {}, {}, 0},
      {{"--", "-hK3y", "u", "-h", "--"}, false, false, {}, {}, 1},
      {{"k", "--", "u", "-x.png"}, false, false, {}, {}, 0},
      // Before the operands, only where the key is plainly among them: a word, then an
      // endpoint address.
      {{"--verbose", "k", "https://h/up", "a.png"}, false, false, {"--verbose"}, {}, 1},
      {{"-v", "-q", "k", "HTTP://h/up", "a.png", "-x"}, false, false, {"-v", "-q"}, {"-x"}, 2},
      {{"--verbose", "--", "k", "http://h/up", "a.png"}, false, false, {"--verbose"}, {}, 2},
      {{"-K3y", "https://h/up", "a.png"}, false, true, {}, {}, 1},
      {{"-K3y", "htps://h/up", "a.png"}, false, true, {}, {}, 1},
      {{"-K3y", "https://h/up"}, false, true, {}, {}, 1},
      {{"-K3y", "k"}, false, true, {}, {}, 1},
      {{"-K3y"}, false, true, {}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto argument : c.arguments) line += std::string(argument) + " ";
    // Adds the row's arguments to any failure message within this iteration; the expectations
    // below are on shared lines and would not identify the row.
    SCOPED_TRACE(line);
    const auto scan = scan_arguments(c.arguments);
    // EXPECT rather than ASSERT, so one mismatch does not hide the remaining fields or rows.
    EXPECT_EQ(scan.help, c.help);
    EXPECT_EQ(scan.key_looks_like_option, c.key_looks_like_option);
    EXPECT_EQ(scan.leading_unrecognised, c.leading_unrecognised);
    EXPECT_EQ(scan.unrecognised, c.unrecognised);
    EXPECT_EQ(scan.key, c.key);
  }
}

}  // namespace
}  // namespace piclink
