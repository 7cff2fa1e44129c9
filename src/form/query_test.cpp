/*
 * Checks the query functions through tables of input and expected result, from encoding single
 * bytes to joining a query to an address. The rows concentrate on edges: empty text, bytes outside
 * ASCII, near misses of a scheme, and addresses that already end in a separator.
 */
#include "form/query.hpp"

#include <gtest/gtest.h>

namespace piclink {
namespace {

TEST(FormUrlencode, EncodesEverythingOutsideTheUnreservedSet) {
  // The last row gives its length of 4 because it begins with a NUL byte.
  const struct {
    std::string_view text, encoded;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b", "a+b"},
      {"a&b=c+d", "a%26b%3Dc%2Bd"},
      {"100%/?#", "100%25%2F%3F%23"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {std::string_view("\0\n\x7F\xFF", 4), "%00%0A%7F%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(form_urlencode(c.text), c.encoded) << c.text;
}

TEST(MakeQuerystring, PutsTheKeyFirstEvenWhenEmpty) {
  EXPECT_EQ(make_querystring(""), "key=&format=json");
  // An '&' in the key must come out as %26, or the rest of the key would be read as another
  // parameter.
  EXPECT_EQ(make_querystring("a b&c"), "key=a+b%26c&format=json");
}

TEST(IsWebAddress, IsAnHttpOrHttpsSchemeInAnyCaseAndNothingLikeIt) {
  const struct {
    std::string_view url;
    bool web;
  } cases[] = {
      {"http://h/up", true},   {"https://h/up", true},   {"HTTPS://h/up", true},
      {"hTtP://h", true},      {"https://", true},       {"localhost:8080/up", false},
      {"htps://h/up", false},  {"https//h/up", false},   {"https:/h/up", false},
      {"ftp://h/up", false},   {" https://h/up", false}, {"", false},
      {"httpx://h/up", false}, {"http", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_web_address(c.url), c.web) << c.url;
}

TEST(WithQuery, AppendsToAnyExistingQueryAndDropsTheFragment) {
  // The row with "#frag?x" has a '?' on both sides of the '#', and only the first belongs to the
  // query.
  const struct {
    std::string_view url, expected;
  } cases[] = {
      {"http://h/up", "http://h/up?Q"},         {"http://h/up?", "http://h/up?Q"},
      {"http://h/up?a=1", "http://h/up?a=1&Q"}, {"http://h/up?a=1&", "http://h/up?a=1&Q"},
      {"http://h/up#frag", "http://h/up?Q"},    {"http://h/up?a=1#frag?x", "http://h/up?a=1&Q"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_query(c.url, "Q"), c.expected) << c.url;
}

}  // namespace
}  // namespace piclink
