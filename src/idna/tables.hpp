#pragma once
// The Unicode data behind international host names, in tables_data.cpp, which
// scripts/regenerate-tables.sh generates (scripts/tables/idna_tables.py): the UTS #46
// mapping table and the joining types from the idna Python package's data, the other
// properties from Python's unicodedata, both Unicode 14.0.0.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

namespace piclink::idna_data {

// What UTS #46 does with a code point, under the options piclink always uses: deviations
// (ß, ς, ZWJ, ZWNJ) are valid, as non-transitional processing keeps them; the STD3 statuses
// are disallowed (UseSTD3ASCIIRules); so is a code point newer than the Unicode version of
// either source.
enum class status : std::uint8_t { valid, mapped, ignored, disallowed };

// The code points from first up to the next run's first, which share one status and, when
// mapped, one mapping: mapping_length code points of mapping_text() from mapping_offset.
struct mapping_run {
  char32_t first;
  status what;
  std::uint8_t mapping_length;
  std::uint16_t mapping_offset;
};

// The mapping runs, ascending, the first at U+0000.
std::span<const mapping_run> mapping_runs();

// The code points that mapped runs map to, each mapping stored once.
std::u32string_view mapping_text();

// The bidirectional classes that RFC 5893 tells apart; every other class is other.
enum class bidi_class : std::uint8_t { L, R, AL, AN, EN, ES, CS, ET, ON, BN, NSM, other };

// The joining types that the ZWNJ rule of RFC 5892 looks at (Join_Causing and
// Non_Joining are other).
enum class joining_type : std::uint8_t { other, left, dual, right, transparent };

// The code points from first up to the next run's first, which share these properties:
// bidi class, joining type, canonical combining class, and whether they are marks
// (General_Category M).
struct property_run {
  char32_t first;
  bidi_class bidi;
  joining_type joining;
  std::uint8_t combining_class;
  bool mark;
};

// The property runs, ascending, the first at U+0000.
std::span<const property_run> property_runs();

// A code point's full canonical decomposition: length code points of decomposition_text()
// from offset. Hangul syllables, which decompose by arithmetic, are not listed.
struct decomposition {
  char32_t code_point;
  std::uint16_t offset;
  std::uint8_t length;
};

// The code points with a canonical decomposition, ascending.
std::span<const decomposition> decompositions();

// The code points that decompositions decompose to.
std::u32string_view decomposition_text();

// A pair that canonical composition joins into composite (the primary composites; Hangul
// syllables aside).
struct composition {
  char32_t first;
  char32_t second;
  char32_t composite;
};

// The composition pairs, ascending by first, then second.
std::span<const composition> compositions();

// The run among runs (ascending by first, the first at U+0000) that holds code_point.
template <typename Run>
const Run& run_of(std::span<const Run> runs, char32_t code_point) {
  const auto after = std::upper_bound(runs.begin(), runs.end(), code_point,
                                      [](char32_t c, const Run& run) { return c < run.first; });
  return *std::prev(after);
}

// The properties of code_point.
inline const property_run& properties_of(char32_t code_point) {
  return run_of(property_runs(), code_point);
}

}  // namespace piclink::idna_data
