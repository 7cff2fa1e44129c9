/*
 * Checks in two tables how a reply's charset is read from its content type and how its bytes then
 * become UTF-8. Each comparison prints its content type or charset on failure, which tells the
 * rows apart.
 */
#include "charset.hpp"

#include <gtest/gtest.h>

namespace piclink {
namespace {

TEST(CharsetOf, FindsTheParameterInAnyForm) {
  const struct {
    std::string_view content_type, charset;
  } cases[] = {
      {"", ""},
      {"application/json", ""},
      {"application/json; charset=utf-8", "utf-8"},
      {"application/json;charset=\"ISO-8859-1\"", "iso-8859-1"},
      {"text/html; q=1 ; Charset = Windows-1252", "windows-1252"},
      {"application/json; charset=utf-8//IGNORE", ""},  // not a charset name
      {"application/json; charset=", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(charset_of(c.content_type), c.charset) << c.content_type;
}

TEST(DecodeToUtf8, ConvertsByCharsetAndReplacesWhatDoesNotDecode) {
  // U+FFFD in UTF-8. The bytes ED A0 80 give three of them, one for each byte that cannot start or
  // continue a character.
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    // A view can hold zero bytes if given a length: the UTF-16 row passes 6, as its body would
    // otherwise end after "a".
    std::string_view body, charset;
    std::string expected;
  } cases[] = {
      {"plain", "", "plain"},
      {"caf\xC3\xA9", "utf-8", "caf\xC3\xA9"},
      {"caf\xE9", "iso-8859-1", "caf\xC3\xA9"},
      {"\x80", "windows-1252", "\xE2\x82\xAC"},
      {std::string_view("\xFF\xFE"
                        "a\0\xE9\0",
                        6),
       "utf-16", "a\xC3\xA9"},
      {"caf\xE9!", "", "caf" + fffd + "!"},  // no charset: UTF-8
      {"caf\xE9!", "no-such-charset", "caf" + fffd + "!"},
      {"ab\xC3", "utf-8", "ab" + fffd},               // truncated at the end
      {"\xED\xA0\x80", "utf-8", fffd + fffd + fffd},  // a surrogate is not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(decode_to_utf8(c.body, c.charset), c.expected) << c.charset;
}

}  // namespace
}  // namespace piclink
