/*
 * Runs ascii_host_name over a table of names and checks the ASCII form or, for a refused name, the
 * exact failure text.
 */
#include "idna/host_name.hpp"

#include <gtest/gtest.h>

namespace piclink {
namespace {

TEST(AsciiHostName, TurnsInternationalNamesIntoTheirDnsForm) {
  // Some literals are split after a \x escape because a following "c" or "C" would be read as
  // another hex digit of it.
  const struct {
    std::string name;
    std::optional<std::string> ascii;  // nothing: refused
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
      {"bad\xFF.example", std::nullopt},
      {"\u05D0a.example", std::nullopt},
      {"b\u00FCcher..example", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = ascii_host_name(c.name);
    // A refusal becomes nullopt, so one comparison covers both outcomes.
    EXPECT_EQ(got ? std::optional(*got) : std::nullopt, c.ascii) << c.name;
    if (!got) {
      EXPECT_EQ(got.error().message, "invalid host name in endpoint address: " + c.name);
    }
  }
}

}  // namespace
}  // namespace piclink
