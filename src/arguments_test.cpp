#include "arguments.hpp"

#include <gtest/gtest.h>

namespace piclink {
namespace {

TEST(ScanArguments, TakesOnlyTheHelpOptionsForOptions) {
  const struct {
    std::vector<std::string_view> arguments;
    bool help, key_looks_like_option;
    std::vector<std::string> unrecognised;
  } cases[] = {
      {{"k", "u", "a.png"}, false, false, {}},
      {{"k", "u", "a.png", "-h"}, true, false, {}},
      {{"--help", "k"}, true, false, {}},
      {{"k", "u", "a.png", "-holiday.png"}, false, false, {"-holiday.png"}},
      {{"-hK3y", "u", "a.png"}, false, true, {}},
      {{"-x", "-h"}, true, true, {}},
      {{"k", "u", "--verbose", "a.png", "-5"}, false, false, {"--verbose", "-5"}},
      {{"k", "u", "-", "a.png"}, false, false, {}},
      {{"--", "-hK3y", "u", "-h", "--"}, false, false, {}},
      {{"k", "--", "u", "-x.png"}, false, false, {}},
  };
  for (const auto& c : cases) {
    const auto scan = scan_arguments(c.arguments);
    EXPECT_EQ(scan.help, c.help) << c.arguments.front();
    EXPECT_EQ(scan.key_looks_like_option, c.key_looks_like_option) << c.arguments.front();
    EXPECT_EQ(scan.unrecognised, c.unrecognised) << c.arguments.front();
  }
}

}  // namespace
}  // namespace piclink
