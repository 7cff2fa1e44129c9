/*
 * Compares escape_controls() with a table of exact outputs, for controls that must turn visible
 * and for bytes that must come through untouched.
 */
#include "escape.hpp"

#include <gtest/gtest.h>

namespace piclink {
namespace {

TEST(EscapeControls, MakesControlsVisibleAndKeepsEverythingElse) {
  const struct {
    // Views, because one input starts with a NUL byte, where a C string would end; its length of 7
    // is given.
    std::string_view line, escaped;
  } cases[] = {
      {"https://h/i.png", "https://h/i.png"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string_view("\0\x1b[31m\x7f", 7), "\\x00\\x1b[31m\\x7f"},
      {"\xC2\x85\xC2\x9F", "\\u0085\\u009f"},                            // C1 controls
      {"\xC2\xA0\xC3\xA9\xE2\x80\xA8", "\xC2\xA0\xC3\xA9\xE2\x80\xA8"},  // not controls
      {"\xC2", "\xC2"},                                                  // truncated: kept
      {"\x80\xFF back\\slash", "\x80\xFF back\\slash"},                  // invalid UTF-8: kept
  };
  for (const auto& c : cases) EXPECT_EQ(escape_controls(c.line), c.escaped);
}

}  // namespace
}  // namespace piclink
