/*
 * Runs the wildcard functions over inputs with known results, from splitting an operand to sorting
 * names. The loops over tables print the input of a failed check, so the failing row can be told.
 * Where a result hangs on folding letters beyond ASCII, the expected value comes from the constant
 * windows, so one table serves both kinds of build.
 */
#include "text/wildcard.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace piclink {
namespace {

TEST(SplitOperand, KeepsTheDirectoryAsWrittenAndSplitsOffTheFinalComponent) {
  // The cut falls after the last separator or, without one, after the drive's colon, so directory
  // and name joined give the operand back.
  const struct {
    std::string_view operand, directory, name;
  } cases[] = {
      {"*.png", "", "*.png"},
      {"pics\\*.png", "pics\\", "*.png"},
      {"C:\\Users\\me\\Pictures\\2024-??.jpg", "C:\\Users\\me\\Pictures\\", "2024-??.jpg"},
      {"C:*.png", "C:", "*.png"},
      {"a/b\\c*", "a/b\\", "c*"},
      {"\\\\server\\share\\*.gif", "\\\\server\\share\\", "*.gif"},
      {"dir\\", "dir\\", ""},
  };
  for (const auto& c : cases) {
    const operand_parts parts = split_operand(c.operand);
    EXPECT_EQ(parts.directory, c.directory) << c.operand;
    EXPECT_EQ(parts.name, c.name) << c.operand;
  }
}

TEST(IsPattern, IsAStarOrAQuestionMarkAnywhere) {
  EXPECT_TRUE(is_pattern("*.png"));
  EXPECT_TRUE(is_pattern("photo?.jpg"));
  EXPECT_FALSE(is_pattern("photo [1].jpg"));
  EXPECT_FALSE(is_pattern(""));
}

#ifdef _WIN32
constexpr bool windows = true;
#else
constexpr bool windows = false;
#endif

TEST(WildcardMatches, MatchesAsWindowsShellsDo) {
  // "photo.*" fails against "photo" at the dot, then matches on a second try made without its last
  // two characters. With "a*b*c" and "aXbYcZ", c matches at index 4 but Z is left over, so the
  // last '*' moves on until the name runs out with c unmatched.
  const struct {
    std::string_view pattern, name;
    bool matches;
  } cases[] = {
      {"*", "anything.png", true},
      {"*.png", "a.png", true},
      {"*.png", "a.PNG", true},
      {"*.PNG", "a.png", true},
      {"*.png", "a.png.txt", false},
      {"*.png", "apng", false},
      {"*.htm", "page.html", false},  // no short-name surprises
      {"?.png", "a.png", true},
      {"?.png", "ab.png", false},
      {"?.png", ".png", false},
      {"caf?.png", "caf\xC3\xA9.png", true},  // '?' is one character, not one byte
      {"?.png", "\xF0\x9F\x90\xB1.png", true},
      {"*\xC3\xA9*", "caf\xC3\xA9.png", true},
      // Case is folded as Windows folds file names (elsewhere patterns are the shell's, and
      // only ASCII letters are folded): one UTF-16 unit for one, beyond U+FFFF never.
      {"\xC3\x89*", "\xC3\xA9.png", windows},                   // É, é
      {"*\xCE\xA3*.PNG", "\xCF\x83\xCF\x82.png", windows},      // Σ, σ
      {"\xD0\x96?.png", "\xD0\xB6\xD0\xB0.png", windows},       // Ж, жа
      {"SS.png", "\xC3\x9F.png", false},                        // ß is no two letters
      {"\xF0\x90\x90\x80.png", "\xF0\x90\x90\xA8.png", false},  // Deseret 𐐀, 𐐨
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbYcZ", false},
      {"a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"*.*", "README", true},  // cmd's "every file"
      {"*.*", "a.png", true},
      {"photo.*", "photo", true},
      {"photo.*", "photograph", false},
      {"*.", "name", false},
      {"", "", true},
      {"", "a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wildcard_matches(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
  }
}

TEST(NameOrder, SortsByNameWhateverTheCase) {
  // The accented literals are split because the a, b or c that follows is a hexadecimal digit and
  // would be read as part of the escape.
  std::vector<std::string> names = {"b.png",
                                    "A.png",
                                    "a.png",
                                    "C.png",
                                    "_x.png",
                                    "10.png",
                                    "9.png",
                                    "\xC3\xA9"
                                    "b.png",
                                    "\xC3\x89"
                                    "c.png",
                                    "\xC3\x89"
                                    "a.png"};  // éb, Éc, Éa
  // "A.png" and "a.png" fold alike, and std::sort keeps no order between equals; name_order's
  // comparison of bytes (0x41 before 0x61) settles which comes first.
  std::sort(names.begin(), names.end(), name_order);
  // Beyond ASCII, only Windows folds: there "é" and "É" are one letter.
  const std::vector<std::string> accented =
      windows ? std::vector<std::string>{"\xC3\x89" "a.png", "\xC3\xA9" "b.png", "\xC3\x89" "c.png"}
              : std::vector<std::string>{"\xC3\x89" "a.png", "\xC3\x89" "c.png", "\xC3\xA9" "b.png"};
  // Digits compare one character at a time, not as numbers, so "10.png" precedes "9.png".
  std::vector<std::string> expected = {"10.png", "9.png", "_x.png", "A.png",
                                       "a.png",  "b.png", "C.png"};
  // U+00C9 and U+00E9 lie above every ASCII letter, folded or not, so the accented names come
  // last.
  expected.insert(expected.end(), accented.begin(), accented.end());
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace piclink
