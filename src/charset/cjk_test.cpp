// The decoders of the Chinese, Japanese and Korean multi-byte encodings.

#include <gtest/gtest.h>

#include "charset/charset.hpp"
#include "decoding_case.hpp"

namespace piclink {
namespace {

using testing::decoding;
using testing::utf8;

void expect_decodings(std::initializer_list<decoding> cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(decode_to_utf8(c.bytes, c.charset), utf8(c.text))
        << c.charset << ": " << ::testing::PrintToString(c.bytes);
  }
}

TEST(DecodeChinese, Gb18030ReadsOneTwoAndFourBytes) {
  expect_decodings({
      {"gb18030", "a\x80\xD6\xD0\xCE\xC4", U"a€中文"},
      {"gbk", "\xD6\xD0\x81\x30\x81\x30", U"中\u0080"},  // GBK is read as gb18030
      {"gb18030", "\xA8\xA6\x84\x31\xA4\x39", U"é\uFFFF"},
      {"gb18030", "\x90\x30\x81\x30\xE3\x32\x9A\x35", U"\U00010000\U0010FFFF"},
      {"gb18030", "\x81\x35\xF4\x37\xA8\xBC", U"\uE7C7ḿ"},             // the 2005 edition's swap
      {"gb18030", "\xA6\xD9\xFE\x59\xA3\xA0", U"\uFE10\u9FB4\u3000"},  // 2022; ideographic space
      {"gb18030", "\xFE\x51\xFE\xFE", U"\uE816\uE4C5"},  // still in the Private Use Area
  });
}

TEST(DecodeChinese, Gb18030ReplacesWhatDoesNotDecode) {
  expect_decodings({
      {"gb18030", "\x84\x31\xA5\x30", U"\uFFFD"},  // between U+FFFF and U+10000
      {"gb18030", "\xE3\x32\x9A\x36", U"\uFFFD"},  // past U+10FFFF
      {"gb18030", "\xD6\"", U"\uFFFD\""},          // the ASCII byte is kept
      {"gb18030",
       "\xFF"
       "a",
       U"\uFFFDa"},
      {"gb18030", "\x81\x30\x81\x41", U"\uFFFD0丄"},  // not four bytes: read again
      {"gb18030", "\x81\x30\x41", U"\uFFFD0A"},
      {"gb18030", "a\x81\x30\x81", U"a\uFFFD"},  // cut off: one error
      {"gb18030", "a\x81\x30", U"a\uFFFD"},
      {"gb18030", "a\xD6", U"a\uFFFD"},
  });
}

TEST(DecodeChinese, Big5ReadsTheHongKongSupplementToo) {
  expect_decodings({
      {"big5", "\xA4\xA4\xA4\xE5\xFE\xFE", U"中文\u79D4"},
      {"big5", "\x87\x7B\x87\xDC", U"\U00021D53\U0002ADFF"},  // the 2008 supplement
      {"big5", "\x88\x62\x88\xA5", U"Ê̄ê̌"},                    // two code points each
      {"big5", "\xA1\xC2\xA3\xE1\xF9\xFE\xC6\xA1", U"¯€￭①"},
      {"big5", "\xA4\"", U"\uFFFD\""},
      {"big5", "\xA4\x80", U"\uFFFD"},  // both bytes go
      {"big5", "\x80\xA4", U"\uFFFD\uFFFD"},
  });
}

TEST(DecodeJapanese, EucJpReadsJis0208Jis0212AndKatakana) {
  expect_decodings({
      {"euc-jp", "\xC6\xFC\xCB\xDC\x8E\xB1", U"日本ｱ"},
      {"euc-jp", "\x8F\xB0\xA1\x8F\xA2\xB7", U"丂～"},
      {"euc-jp", "\xC6\"", U"\uFFFD\""},
      {"euc-jp", "\x8F\xB0\"", U"\uFFFD\""},  // three bytes, cut by ASCII
      {"euc-jp", "\x8E\xE0", U"\uFFFD"},
      {"euc-jp", "a\x8F\xB0", U"a\uFFFD"},
  });
}

TEST(DecodeJapanese, ShiftJisReadsWindowsCodePage932) {
  expect_decodings({
      {"shift_jis", "\x93\xFA\x96\x7B\xB1\x80", U"日本ｱ\u0080"},
      {"ms932", "\x87\x40\xFA\x40\xED\x40", U"①ⅰ纊"},      // NEC and IBM extensions
      {"shift_jis", "\xF0\x40\xF9\xFC", U"\uE000\uE757"},  // user-defined: Private Use Area
      {"shift_jis", "\x82\"", U"\uFFFD\""},  // the standard's example: the quote stays
      {"shift_jis", "\xA0\xFD\xFF", U"\uFFFD\uFFFD\uFFFD"},
      {"shift_jis", "\x82\xFD", U"\uFFFD"},
      {"shift_jis", "a\x93", U"a\uFFFD"},
  });
}

TEST(DecodeJapanese, Iso2022JpSwitchesByEscapeSequences) {
  expect_decodings({
      {"iso-2022-jp", "a\x1B$BF|K\\\x1B(Bb", U"a日本b"},
      {"iso-2022-jp", "\x1B(J\\~\x1B(I1\x1B(B~", U"¥‾ｱ~"},
      {"iso-2022-jp", "\x1B(J\x1B(Ba", U"\uFFFDa"},   // two escapes in a row
      {"iso-2022-jp", "\x1B(Za", U"\uFFFD(Za"},       // not an escape sequence
      {"iso-2022-jp", "\x1B$BF\x1B(Ba", U"\uFFFDa"},  // a character cut by ESC
      {"iso-2022-jp", "\x1B$BF", U"\uFFFD"},          // cut by the end
      {"iso-2022-jp", "\x0E\x80", U"\uFFFD\uFFFD"},
  });
}

TEST(DecodeKorean, EucKrReadsTheUnifiedHangulCode) {
  expect_decodings({
      {"euc-kr", "\xC7\xD1\xB1\xB9\x81\x41", U"한국갂"},
      {"ks_c_5601-1987", "\xA2\xE6", U"€"},
      {"euc-kr", "\xC7\"", U"\uFFFD\""},
      {"euc-kr", "\xC9\xA1\xFF", U"\uFFFD\uFFFD"},  // user-defined: nothing
      {"euc-kr", "a\xC7", U"a\uFFFD"},
      {"euc-kr", "\xFE\xFE", U"\uFFFD"},  // the last pointer
  });
}

}  // namespace
}  // namespace piclink
