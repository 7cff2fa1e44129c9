#include "idna/punycode.hpp"

#include <gtest/gtest.h>

namespace piclink {
namespace {

TEST(Punycode, EncodesAndDecodesRfc3492Samples) {
  const struct {
    std::u32string text;
    std::string encoded;
  } cases[] = {
      {U"", ""},
      {U"\u00FC", "tda"},
      {U"b\u00FCcher", "bcher-kva"},
      // RFC 3492, 7.1 (A): Arabic (Egyptian).
      {U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631"
       U"\u0628\u064A\u061F",
       "egbpdaj6bu4bxfgehfvwxn"},
      // (B): Chinese (simplified).
      {U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587", "ihqwcrb4cv8a8dqg056pqjye"},
      // (L): ASCII in upper case stays so.
      {U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
      // (S): ASCII alone still ends with the delimiter.
      {U"-> $1.00 <-", "-> $1.00 <--"},
      {U"\U0010FFFF", "dn32g"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(punycode_encode(c.text), c.encoded) << c.encoded;
    EXPECT_EQ(punycode_decode(c.encoded), c.text) << c.encoded;
  }
  EXPECT_EQ(punycode_decode("IHQWCRB4CV8A8DQG056PQJYE"),
            U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587");
}

TEST(Punycode, RefusesWhatDoesNotDecode) {
  for (const std::string_view text : {
           "b\xC3\xBC-kva",  // not ASCII before the delimiter
           "bcher-kv!",      // not a digit
           "bcher-kv",       // ends inside a number
           "-abc",           // a delimiter with nothing before it is not one
           "99999999999",    // overflows
           "ib9b",           // U+D800, a surrogate
           "en32g",          // U+110000
       }) {
    EXPECT_EQ(punycode_decode(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace piclink
