/*
 * Runs join over a table of item lists with one fixed separator, comparing each whole result with
 * the text written beside it.
 */
#include "base/join.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace piclink {
namespace {

TEST(Join, PutsTheSeparatorBetweenEachTwoItemsEmptyOnesIncluded) {
  const struct {
    std::vector<std::string> items;
    std::string joined;
  } cases[] = {
      {{}, ""},           {{""}, ""},         {{"a"}, "a"},     {{"a", "b", "c"}, "a, b, c"},
      {{"", "b"}, ", b"}, {{"a", ""}, "a, "}, {{"", ""}, ", "}, {{"a", "", "c"}, "a, , c"},
  };
  for (const auto& c : cases) {
    // The label is the expected text, so a failure of {} or {""} shows an empty one.
    EXPECT_EQ(join(c.items, ", "), c.joined) << c.joined;
  }
}

}  // namespace
}  // namespace piclink
