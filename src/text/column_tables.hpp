#pragma once
// The columns a code point takes on a terminal, as tables of ranges in column_tables.cpp,
// which scripts/regenerate-tables.sh generates (scripts/tables/column_tables.py) from
// Python's unicodedata (Unicode 14.0.0): nonspacing and enclosing
// marks, format characters but the soft hyphen, and the Hangul vowel and final jamo take
// none; East Asian Width W and F, which holds every emoji shown as emoji by default, take
// two. Unassigned code points between two ranges of a kind belong to it, and the emoji
// block at U+1FA70 and the ideograph planes 2 and 3 are wide throughout, so characters
// added in later Unicode versions are counted alike.

#include <span>

namespace piclink::column_tables {

// An inclusive range of code points.
struct code_point_range {
  char32_t first;
  char32_t last;
};

// Neither table holds a code point below this one: each of those takes one column.
inline constexpr char32_t first_in_tables = 0x300;

// Code points that take no column of their own: combining marks, format characters. The
// ranges ascend and neither touch nor overlap.
std::span<const code_point_range> zero_width();

// Code points that take two columns: East Asian Wide and Fullwidth, emoji presentation.
// The ranges ascend and neither touch nor overlap, nor share a code point with zero_width.
std::span<const code_point_range> double_width();

}  // namespace piclink::column_tables
