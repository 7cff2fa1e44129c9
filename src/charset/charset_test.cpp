/*
 * Checks the path from a Content-Type value to UTF-8 text: the charset parameter, the encoding its
 * label selects, and the decoded body. The tests are tables of cases run through EXPECT_EQ, which
 * lets the remaining rows run after a failure and prints the input that failed. Expected text is
 * written in UTF-32 and turned into UTF-8 by utf8 before it is compared.
 */
#include "charset/charset.hpp"

#include <gtest/gtest.h>

#include "charset/labels.hpp"
#include "decoding_case.hpp"

namespace piclink {
namespace {

using namespace std::string_view_literals;
using testing::decoding;
using testing::utf8;

// The name comes back in lower case whatever the header's spelling, and spaces around the equals
// sign are dropped. An empty or implausible value gives the same result as no parameter at all.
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

// Several labels may share one encoding: "gb2312" and "gbk" both select gb18030, and "latin1"
// selects windows-1252. An empty or unknown label gives UTF-8 rather than an error.
TEST(CharsetLabels, NameTheStandardsEncodings) {
  const struct {
    std::string_view label;
    encoding expected;
  } cases[] = {
      {"", encoding::utf8},
      {"unicode-1-1-utf-8", encoding::utf8},
      {"utf-7", encoding::utf8},  // unknown
      {"latin1", encoding::windows_1252},
      {"iso-8859-1", encoding::windows_1252},
      {"us-ascii", encoding::windows_1252},
      {"iso-8859-9", encoding::windows_1254},
      {"tis-620", encoding::windows_874},
      {"iso_8859-2:1987", encoding::iso_8859_2},
      {"logical", encoding::iso_8859_8},
      {"koi8-ru", encoding::koi8_u},
      {"cp866", encoding::ibm866},
      {"x-mac-ukrainian", encoding::x_mac_cyrillic},
      {"gb2312", encoding::gb18030},
      {"gbk", encoding::gb18030},
      {"big5-hkscs", encoding::big5},
      {"x-euc-jp", encoding::euc_jp},
      {"csiso2022jp", encoding::iso_2022_jp},
      {"x-sjis", encoding::shift_jis},
      {"windows-31j", encoding::shift_jis},
      {"ks_c_5601-1987", encoding::euc_kr},
      {"iso-2022-kr", encoding::replacement},
      {"hz-gb-2312", encoding::replacement},
      {"utf-16", encoding::utf16be},
      {"utf-16le", encoding::utf16le},
      {"unicode", encoding::utf16le},
      {"utf-32", encoding::utf32be},
      {"utf-32le", encoding::utf32le},
      {"x-user-defined", encoding::x_user_defined},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encoding_for_label(c.label), c.expected) << c.label;
    // Tested in both directions, so a label of another encoding must also be refused as UTF-8.
    EXPECT_EQ(is_utf8_name(c.label), c.expected == encoding::utf8) << c.label;
  }
}

// Cases of decode_to_utf8; text U'\uFFFD' marks what does not decode.
void expect_decodings(std::initializer_list<decoding> cases) {
  for (const auto& c : cases) {
    // The bytes are printed with escapes because many cases are not valid text.
    EXPECT_EQ(decode_to_utf8(c.bytes, c.charset), utf8(c.text))
        << c.charset << ": " << ::testing::PrintToString(c.bytes);
  }
}

// The surrogate's three bytes give three U+FFFD: 0xED may only be followed by 0x80 to 0x9F, so
// 0xA0 ends the sequence and each byte fails alone. Literals with embedded zeros need the sv
// suffix, or the view would stop at the first zero.
TEST(DecodeToUtf8, ReadsUtf8AsItIs) {
  expect_decodings({
      {"", "plain", U"plain"},
      {"utf-8", "caf\xC3\xA9", U"café"},
      {"", "caf\xE9!", U"caf\uFFFD!"},
      {"no-such-charset", "caf\xE9!", U"caf\uFFFD!"},
      {"utf-8", "ab\xC3", U"ab\uFFFD"},                        // truncated at the end
      {"utf-8", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},        // a surrogate is not UTF-8
      {"utf-8", "\xEF\xBB\xBF{}", U"\uFEFF{}"},                // the JSON reader skips the mark
      {"utf-8", "\xFF\xFE{\0}\0"sv, U"\uFFFD\uFFFD{\0}\0"sv},  // UTF-16's does not count
  });
}

// Some literals are split because a hex escape takes in every hex digit after it, so "\xFE"
// directly followed by "a" would be read as one number. The cat is U+1F431: its lead 0xD83D adds
// 0x3D * 0x400 and its trail 0xDC31 adds 0x31 to 0x10000. In the UTF-32 error case the
// little-endian units are 0xD800 and 0x110000.
TEST(DecodeToUtf8, ReadsUtf16AndUtf32) {
  expect_decodings({
      {"utf-16", "\0a\0\xE9"sv, U"aé"},  // no mark: big-endian
      {"utf-16",
       "\xFF\xFE"
       "a\0\xE9\0"sv,
       U"aé"},
      {"utf-16", "\xFE\xFF\0a"sv, U"a"},
      {"utf-16le", "a\0\xE9\0"sv, U"aé"},
      {"utf-16le", "\xFE\xFF\0a"sv, U"a"},  // the mark outranks the label
      {"utf-16be", "\xD8\x3D\xDC\x31"sv, U"🐱"},
      {"utf-16be", "\xD8\x3D\0a"sv, U"\uFFFDa"},    // a lone lead surrogate
      {"utf-16be", "\xDC\x31\0a"sv, U"\uFFFDa"},    // a lone trail surrogate
      {"utf-16be", "\0a\xD8\x3D"sv, U"a\uFFFD"},    // a lead surrogate at the end
      {"utf-16be", "\0a\xD8\x3D\0"sv, U"a\uFFFD"},  // and an odd byte: one error
      {"utf-16be", "\0a\0"sv, U"a\uFFFD"},          // odd length
      {"utf-32", "\0\0\0a\0\x01\xF4\x31"sv, U"a🐱"},
      {"utf-32",
       "\xFF\xFE\0\0"
       "a\0\0\0"sv,
       U"a"},
      {"utf-32le", "a\0\0\0\0\xD8\0\0\0\0\x11\0"sv, U"a\uFFFD\uFFFD"},  // surrogate, > U+10FFFF
      {"utf-32be", "\0\0\0a\0\0"sv, U"a\uFFFD"},
  });
}

// A byte without a mapping becomes U+FFFD, while 0x81 in windows-1252 does have one, the control
// U+0081. The iso-2022-kr rows show that an empty body stays empty and seven bytes of JSON become
// a single U+FFFD. In the last row the mark switches to UTF-8, so 0xC3 0xA9 is one letter instead
// of two.
TEST(DecodeToUtf8, ReadsTheSingleByteEncodingsAsTheStandardMapsThem) {
  expect_decodings({
      {"windows-1252", "\x80\x81\x9F\xE9", U"€\u0081Ÿé"},  // 0x81: a C1 control, not an error
      {"latin1", "caf\xE9 \x80", U"café €"},
      {"iso-8859-2", "\xB1\xE6", U"ąć"},
      {"iso-8859-7", "\xA4\xE1", U"€α"},
      {"iso-8859-8", "\xE0\xA1", U"א\uFFFD"},  // 0xA1 maps to nothing
      {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", U"Привет"},
      {"koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4", U"Привет"},
      {"koi8-u", "\xAE\xBE\xA4", U"ўЎє"},
      {"ibm866", "\x8F\xE0\xA8\xA2\xA5\xE2", U"Привет"},
      {"macintosh", "\x8E\xDB\xF0", U"é€\uF8FF"},
      {"x-mac-cyrillic", "\xA2\xFF", U"Ґ€"},
      {"windows-874", "\xA1\x81", U"ก\u0081"},
      {"windows-1253", "\xE1\xAA", U"α\uFFFD"},
      {"windows-1255", "\xCA\xE0", U"\u05BAא"},
      {"x-user-defined", "a\x80\xFF", U"a\uF780\uF7FF"},
      {"iso-2022-kr", "", U""},
      {"iso-2022-kr", "{\"a\":1}", U"\uFFFD"},         // never guessed at
      {"windows-1252", "\xEF\xBB\xBF\xC3\xA9", U"é"},  // a UTF-8 mark outranks the label
  });
}

}  // namespace
}  // namespace piclink
