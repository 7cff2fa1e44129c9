#include "arguments.hpp"

#include <gtest/gtest.h>

namespace piclink {
namespace {

TEST(ScanArguments, TakesOnlyTheHelpOptionsForOptions) {
  const struct {
    std::vector<std::string_view> arguments;
    bool help, key_looks_like_option;
    std::vector<std::string> unrecognised;
    std::optional<std::size_t> key;
  } cases[] = {
      {{"k", "u", "a.png"}, false, false, {}, 0},
      {{"k", "u", "a.png", "-h"}, true, false, {}, 0},
      {{"--help", "k"}, true, false, {}, 1},
      {{"k", "u", "a.png", "-holiday.png"}, false, false, {"-holiday.png"}, 0},
      {{"-hK3y", "u", "a.png"}, false, true, {}, 1},
      {{"-x", "-h"}, true, true, {}, std::nullopt},
      {{"k", "u", "--verbose", "a.png", "-5"}, false, false, {"--verbose", "-5"}, 0},
      {{"-", "u", "a.png"}, false, false, {}, 0},
      {{"--", "-hK3y", "u", "-h", "--"}, false, false, {}, 1},
      {{"k", "--", "u", "-x.png"}, false, false, {}, 0},
  };
  for (const auto& c : cases) {
    const auto scan = scan_arguments(c.arguments);
    EXPECT_EQ(scan.help, c.help) << c.arguments.front();
    EXPECT_EQ(scan.key_looks_like_option, c.key_looks_like_option) << c.arguments.front();
    EXPECT_EQ(scan.unrecognised, c.unrecognised) << c.arguments.front();
    EXPECT_EQ(scan.key, c.key) << c.arguments.front();
  }
}

}  // namespace
}  // namespace piclink
