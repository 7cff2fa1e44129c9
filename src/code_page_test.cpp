/*
 * Checks code_page_for with names it must know and names it must turn down. The first table covers
 * the aliases and both kinds of prefix.
 */
#include "code_page.hpp"

#include <gtest/gtest.h>

namespace piclink {
namespace {

TEST(CodePageFor, KnowsNamesAliasesAndWindowsSpellings) {
  const struct {
    std::string_view charset;
    unsigned code_page;
  } cases[] = {
      {"utf-8", code_page_utf8},
      {"utf-16", code_page_utf16le},
      {"utf-16be", code_page_utf16be},
      {"us-ascii", 20127},
      {"iso-8859-1", 28591},
      {"latin1", 28591},
      {"iso8859-2", 28592},
      {"iso_8859-15", 28605},
      {"windows-1252", 1252},
      {"cp1251", 1251},
      {"x-cp1250", 1250},
      {"ibm866", 866},
      {"shift_jis", 932},
      {"windows-31j", 932},
      {"euc-kr", 949},
      {"gb18030", 54936},
      {"big5", 950},
      {"koi8-r", 20866},
  };
  for (const auto& c : cases) EXPECT_EQ(code_page_for(c.charset), c.code_page) << c.charset;
}

TEST(CodePageFor, GivesZeroForWhatWindowsCannotDecode) {
  // These fail at different steps: "iso-8859-16" is a part without an entry, "windows-" and "ms"
  // have no number, "cp1252x" has a letter after it, and "windows-12520" is a number that is not
  // listed.
  for (const std::string_view charset :
       {"", "no-such-charset", "iso-8859-16", "iso-8859-", "windows-", "cp99999", "cp1252x",
        "windows-12520", "utf-32", "ms"}) {
    EXPECT_EQ(code_page_for(charset), 0u) << charset;
  }
}

}  // namespace
}  // namespace piclink
