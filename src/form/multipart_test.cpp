/*
 * Pins the framing around an upload byte for byte, and checks boundaries for length, alphabet and
 * repetition.
 */
#include "form/multipart.hpp"

#include <gtest/gtest.h>

#include <set>

namespace piclink {
namespace {

TEST(EscapeFilename, EscapesOnlyQuoteCarriageReturnAndLineFeed) {
  EXPECT_EQ(escape_filename("a \"b\"\r\n.png"), "a %22b%22%0D%0A.png");
  // A percent sign, semicolon, backslash, tab and UTF-8 bytes all stay as they are.
  EXPECT_EQ(escape_filename("100%;\\ caf\xC3\xA9\t.png"), "100%;\\ caf\xC3\xA9\t.png");
}

TEST(Framing, HeadAndTailEncloseOnePartWithOnlyAContentDisposition) {
  EXPECT_EQ(
      part_head("B", "x\".png"),
      "--B\r\nContent-Disposition: form-data; name=\"source\"; filename=\"x%22.png\"\r\n\r\n");
  EXPECT_EQ(part_tail("B"), "\r\n--B--\r\n");
  EXPECT_EQ(multipart_content_type("B"), "multipart/form-data; boundary=B");
}

TEST(MakeBoundary, IsFreshEveryTimeAndUsesSafeCharacters) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string boundary = make_boundary();
    // 128 bits take 32 hex digits, and MIME allows a boundary at most 70 characters.
    EXPECT_GE(boundary.size(), 32u);
    EXPECT_LE(boundary.size(), 70u);
    EXPECT_EQ(boundary.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"),
              std::string::npos);
    seen.insert(boundary);
  }
  // The set drops duplicates, so 100 entries mean that no two boundaries were equal.
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace piclink
