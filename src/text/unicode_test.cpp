#include "text/unicode.hpp"

#include <gtest/gtest.h>

namespace piclink {
namespace {

const std::string fffd = "\xEF\xBF\xBD";

// One U+FFFD for each broken sequence, not each byte: a cut or invalid sequence takes the
// longest start of a well-formed one that it holds, as the Encoding Standard has it.
TEST(SanitizeUtf8, KeepsWellFormedTextAndReplacesEachBrokenSequenceOnce) {
  const struct {
    std::string_view bytes;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x90\xB1", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x90\xB1"},
      {"caf\xE9!", "caf" + fffd + "!"},
      {"ab\xC3", "ab" + fffd},  // cut at the end
      {"\xE2\x80", fffd},       // cut: one, not two
      {"\xF0\x9F\x98", fffd},   // cut: one, not three
      {"\xE2\x82"
       "A",
       fffd + "A"},                                         // cut inside
      {"\xF0\x9F\x98\xE2\x82\xAC", fffd + "\xE2\x82\xAC"},  // cut, then whole
      {"\xC0\xAF", fffd + fffd},                            // overlong: C0 never leads
      {"\xE0\x80\xAF", fffd + fffd + fffd},                 // overlong: E0 needs A0..BF next
      {"\xED\xA0\x80", fffd + fffd + fffd},                 // a surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},      // past U+10FFFF
      {"\xF5\x80", fffd + fffd},                            // F5 never leads
      {"\x80\xBF", fffd + fffd},                            // stray continuation bytes
      {"\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", fffd + fffd + fffd + fffd + "A"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_utf8(c.bytes), c.expected) << c.bytes;
}

TEST(ToCodePoints, DecodesEverySequenceLength) {
  EXPECT_EQ(to_code_points("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\xB1"), U"a\u00E9\u20AC\U0001F431");
  EXPECT_EQ(to_code_points("a\xFF"
                           "b"),
            U"a\uFFFD"
            "b");
  EXPECT_EQ(to_code_points("a\xF0\x9F\x98"
                           "b"),
            U"a\uFFFD"
            "b");
}

TEST(TextColumns, CountsWideCharactersTwiceAndMarksNotAtAll) {
  const struct {
    std::string_view text;
    std::size_t columns;
  } cases[] = {
      {"", 0},
      {"a.png", 5},
      {"caf\xC3\xA9", 4},                                   // é, precomposed
      {"cafe\xCC\x81", 4},                                  // e and U+0301 combining acute
      {"\xE6\x97\xA5\xE6\x9C\xAC.png", 8},                  // 日本: wide
      {"\xED\x95\x9C\xEA\xB8\x80", 4},                      // 한글: Hangul syllables
      {"\xEF\xBC\xA1\xEF\xBD\xB1", 3},                      // fullwidth A, halfwidth ｱ
      {"\xF0\x9F\x90\xB1\xE2\x9C\x85", 4},                  // 🐱 ✅: emoji presentation
      {"\xE2\x9D\xA4\xEF\xB8\x8F", 1},                      // ❤ text presentation, VS16: 0
      {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 4},  // 👩 ZWJ 💻: never fewer
      {"\xF0\xA0\x80\x80", 2},                              // U+20000, an ideograph of plane 2
      {"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", 2},          // 각 as conjoining jamo
      {"\xC2\xAD", 1},                                      // a soft hyphen is shown
      {"\xFF\x9B", 2},                                      // bytes beyond UTF-8: one each
  };
  for (const auto& c : cases) EXPECT_EQ(text_columns(c.text), c.columns) << c.text;
}

}  // namespace
}  // namespace piclink
