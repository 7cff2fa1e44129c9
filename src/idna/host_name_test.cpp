/*
 * Checks ascii_host_name through tables of names: the ASCII form it returns, and the full message
 * for each reason it refuses. A last case passes a refusal on to failure_line to see how it
 * prints.
 */
#include "idna/host_name.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "reply/result_line.hpp"

namespace piclink {
namespace {

TEST(AsciiHostName, TurnsInternationalNamesIntoTheirDnsForm) {
  // Some literals are split after an escape because a hex escape would swallow the "c" or "C" that
  // follows.
  const struct {
    std::string name;
    std::string ascii;
  } cases[] = {
      {"b\xC3\xBC"
       "cher.example",
       "xn--bcher-kva.example"},
      {"B\xC3\x9C"
       "CHER.example",
       "xn--bcher-kva.example"},  // mapped to lower case
      {"\xE4\xBE\x8B\xE3\x81\x88.jp", "xn--r8jz45g.jp"},
      {"fa\u00DF.example", "xn--fa-hia.example"},  // the same on every platform
      {"images.example", "images.example"},
      {"IMAGES.example", "IMAGES.example"},  // ASCII comes back as it is
  };
  for (const auto& c : cases) {
    const auto got = ascii_host_name(c.name);
    // A refusal becomes nullopt, so it fails the comparison instead of being dereferenced.
    EXPECT_EQ(got ? std::optional(*got) : std::nullopt, c.ascii) << c.name;
  }
}

TEST(AsciiHostName, SaysWhyANameIsRefused) {
  const std::string label_of_63 = std::string(63, 'a') + ".";
  // Each name holds a non-ASCII byte, since an all-ASCII one would come back unchecked. The two
  // length cases just pass their limits in ASCII form: "xn--", 56 letters, "-" and three digits
  // make 64 bytes; "xn--tda." (8), three labels with dots (192) and 54 letters make 254.
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {
      {"bad\xFF.example", "it is not valid UTF-8"},
      {"\u00FC_b.example", "it holds a character that no host name may hold"},
      {"b\u00FCcher..example", "a label is empty"},
      {"\u00FC" + std::string(56, 'a'), "a label is longer than 63 bytes"},
      {"\u00FC." + label_of_63 + label_of_63 + label_of_63 + std::string(54, 'a'),
       "the name is longer than 253 bytes"},
      {"b\u00FCcher-.example",
       "a label begins or ends with \"-\", or has \"--\" as its third and fourth characters"},
      {"\u0308a.example", "a label begins with a combining mark"},
      {"a\u200Db.example", "a zero-width joiner or non-joiner stands where none is allowed"},
      {"\u05D0a.example", "its right-to-left text breaks the bidi rule"},
      {"xn--abc-.\u00FC", "an \"xn--\" label is not the Punycode of a valid label"},
  };
  for (const auto& c : cases) {
    const auto got = ascii_host_name(c.name);
    // Ends the test on an accepted name, which has no error to read below.
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().message,
              "invalid host name in endpoint address: " + c.name + ": " + c.reason);
  }
}

TEST(AsciiHostName, PrintsARefusedNameOnOneLineOfPrintableText) {
  const auto got = ascii_host_name("b\u00FC\ncher\x1B[2J\u202E.example");
  ASSERT_FALSE(got);
  // The newline, escape character and U+202E come out escaped, while the printable ü stays.
  EXPECT_EQ(failure_line(got.error().message),
            "Error: invalid host name in endpoint address: b\u00FC\\ncher\\x1b[2J\\u202e.example: "
            "it holds a character that no host name may hold");
}

}  // namespace
}  // namespace piclink
