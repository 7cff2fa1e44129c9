#include "idna/nfc.hpp"

#include <gtest/gtest.h>

namespace piclink {
namespace {

TEST(ToNfc, DecomposesReordersAndComposesAsUnicodeDoes) {
  const struct {
    std::u32string text;
    std::u32string nfc;
  } cases[] = {
      {U"", U""},
      {U"caf\u00E9", U"caf\u00E9"},
      {U"cafe\u0301", U"caf\u00E9"},
      {U"\u212B", U"\u00C5"},                    // a singleton: Angstrom sign
      {U"\u1E0B\u0323", U"\u1E0D\u0307"},        // reordered, then composed with the other
      {U"a\u0323\u0302", U"\u1EAD"},             // composed twice
      {U"a\u0302\u0323", U"\u1EAD"},             // reordered first
      {U"e\u0315\u0301", U"\u00E9\u0315"},       // a higher class does not block
      {U"a\u0305\u0301", U"a\u0305\u0301"},      // one of the same class blocks
      {U"\u0958", U"\u0915\u093C"},              // excluded from composition
      {U"\u0344", U"\u0308\u0301"},              // a non-starter decomposition
      {U"\u0301e", U"\u0301e"},                  // no starter before the mark
      {U"\u1100\u1161\u11A8", U"\uAC01"},        // Hangul jamo
      {U"\uAC00\u11A8", U"\uAC01"},              // syllable and trailing consonant
      {U"\uAC01\u11A8", U"\uAC01\u11A8"},        // a syllable that has one already
      {U"\U0001D15E", U"\U0001D157\U0001D165"},  // excluded, outside the BMP
  };
  for (const auto& c : cases) EXPECT_EQ(to_nfc(c.text), c.nfc);
}

}  // namespace
}  // namespace piclink
