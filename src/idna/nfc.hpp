#pragma once
// Unicode Normalization Form C, over the tables generated from Python's unicodedata
// (idna/tables.hpp).

#include <string>
#include <string_view>

namespace piclink {

// text in Normalization Form C: canonically decomposed, its combining marks in canonical
// order, then composed again wherever a primary composite (or Hangul syllable) exists.
std::u32string to_nfc(std::u32string_view text);

}  // namespace piclink
