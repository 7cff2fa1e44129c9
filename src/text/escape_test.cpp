#include "text/escape.hpp"

#include <gtest/gtest.h>

namespace piclink {
namespace {

TEST(EscapeControls, MakesControlsAndBytesBeyondUtf8VisibleAndKeepsEverythingElse) {
  const struct {
    std::string_view line, escaped;
  } cases[] = {
      {"https://h/i.png", "https://h/i.png"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string_view("\0\x1b[31m\x7f", 7), "\\x00\\x1b[31m\\x7f"},
      {"\xC2\x85\xC2\x9F", "\\u0085\\u009f"},  // C1 controls
      // Bidirectional formatting: U+061C, U+200E, U+200F, U+202A, U+202E, U+2066, U+2069.
      {"\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA/\xE2\x80\xAE/\xE2\x81\xA6\xE2\x81\xA9",
       "\\u061c\\u200e\\u200f\\u202a/\\u202e/\\u2066\\u2069"},
      {"https://h/\xE2\x80\xAEgnp.exe", "https://h/\\u202egnp.exe"},
      // Neither controls nor bidirectional: U+00A0, é, U+2028, U+200D, U+202F, U+206A, an emoji.
      {"\xC2\xA0\xC3\xA9\xE2\x80\xA8\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xAA\xF0\x9F\x90\xB1",
       "\xC2\xA0\xC3\xA9\xE2\x80\xA8\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xAA\xF0\x9F\x90\xB1"},
      // Not UTF-8: each such byte alone, so no raw C1 byte is left.
      {"x\x9b.png", "x\\x9b.png"},
      {"\xC2", "\\xc2"},  // truncated at the end
      {"\xE2\x82"
       "A",
       "\\xe2\\x82A"},                                        // truncated inside
      {"\xC0\xAF\xED\xA0\x80", "\\xc0\\xaf\\xed\\xa0\\x80"},  // overlong, surrogate
      {"\x80\xFF back\\slash", "\\x80\\xff back\\slash"},     // a backslash stays itself
  };
  for (const auto& c : cases) EXPECT_EQ(escape_controls(c.line), c.escaped) << c.line;
}

}  // namespace
}  // namespace piclink
